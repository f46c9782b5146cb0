// The smallest program that loads what the game used to load at start: one
// call into each library, never made, keeps every one of them linked.
#include <AL/al.h>
#include <SDL.h>
#include <btBulletDynamicsCommon.h>
#include <curl/curl.h>
#include <epoxy/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <png.h>
#include <sqlite3.h>

#include <cstdio>
#include FT_FREETYPE_H
#include <jpeglib.h>

int main(int argc, char**) {
    if (argc > 1000) {
        SDL_Init(0);
        alGetError();
        glGetError();
        FcInit();
        FT_Library ft;
        FT_Init_FreeType(&ft);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        sqlite3_libversion();
        png_access_version_number();
        jpeg_decompress_struct j;
        jpeg_create_decompress(&j);
        btDefaultCollisionConfiguration c;
    }
    return 0;
}
