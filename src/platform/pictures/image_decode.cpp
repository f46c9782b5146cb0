/*
 * Turns encoded PNG or JPEG bytes into packed 8-bit RGBA rows. Base64 text and files are first
 * reduced to a byte buffer, then decodeImage picks a decoder by the leading bytes. Both decoders
 * work in two stages around a heap-allocated job: a header stage that learns the dimensions and
 * refuses oversized ones, then, once the output and its row pointers exist, a stage that fills the
 * rows. A library error jumps back into the running stage, which returns false and leaves its text
 * in the job for the caller to copy into `why`.
 */
#include "platform/pictures/image_decode.h"

// clang-format off
#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace eng {
namespace {

// Copies the reason before returning, so a caller may pass text that lives in a job about to be
// destroyed.
ImagePtr fail(std::string* why, std::string_view reason) {
    if (why) *why = reason;
    return nullptr;
}

// ---- Base64 ----------------------------------------------------------------

constexpr std::array<int8_t, 256> makeBase64Table() {
    std::array<int8_t, 256> t{};
    // Marks bytes outside the alphabet. Zero cannot be the marker because it is the value of 'A'.
    for (auto& v : t)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kBase64 = makeBase64Table();

bool isBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ---- PNG -------------------------------------------------------------------
// libpng reports errors by longjmp. Everything that must survive one lives in a
// heap-allocated job made before setjmp, and the functions that call setjmp
// hold no C++ objects of their own, so a jump skips no destructor.

constexpr size_t kBlockHeader = alignof(std::max_align_t);

// `used` counts the requested sizes without block headers and stays at or below `cap`.
struct Budget {
    size_t used = 0;
    size_t cap = 0;
};

// Each block starts with a header recording its size, since the free callback gets only a pointer.
// The header is as wide as the strictest alignment, so the address handed out is aligned like
// malloc's own.
void* budgetAlloc(Budget& b, size_t size) {
    // Written as a subtraction so the sum cannot wrap: with a cap of 100 and 90 used, 10 more
    // bytes pass and 11 give null. The first test keeps cap - size from wrapping.
    if (size > b.cap || b.used > b.cap - size) return nullptr;
    void* p = std::malloc(size + kBlockHeader);
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    b.used += size;
    return static_cast<char*>(p) + kBlockHeader;
}

void budgetFree(Budget& b, void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kBlockHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    b.used -= size;
    std::free(block);
}

// Must stay at one address while libpng holds it: the library keeps raw pointers to the job for
// errors and reading, and to its budget for memory.
struct PngJob {
    Budget budget;
    const uint8_t* data = nullptr;
    size_t size = 0, pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[160] = "";
    png_uint_32 width = 0, height = 0;
    uint64_t maxPixels = 0;
    std::vector<png_bytep> rows;
};

png_voidp pngAlloc(png_structp png, png_alloc_size_t size) {
    return budgetAlloc(*static_cast<Budget*>(png_get_mem_ptr(png)), size);
}
void pngFree(png_structp png, png_voidp p) {
    budgetFree(*static_cast<Budget*>(png_get_mem_ptr(png)), p);
}

// libpng requires that an error handler does not return. The text is cut to 159 characters if
// longer, then control lands in the latest setjmp on this png struct.
[[noreturn]] void pngFail(png_structp png, png_const_charp msg) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "PNG: %s", msg ? msg : "error");
    png_longjmp(png, 1);
}
void pngWarn(png_structp, png_const_charp) {}  // benign (colour profiles and the like)

void pngRead(png_structp png, png_bytep out, size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // `pos` never passes `size`, so the subtraction cannot wrap. With 10 bytes left, a request for
    // 11 ends the decode.
    if (n > job->size - job->pos) png_error(png, "the data ends early");
    std::memcpy(out, job->data + job->pos, n);
    job->pos += n;
}

bool pngReadHeader(PngJob* job) {
    // Returns nonzero when libpng fails further down. Each stage arms its own jump, because a
    // target is valid only until the function that called setjmp returns.
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_structp png = job->png;
    png_infop info = job->info;
    png_set_read_fn(png, job, pngRead);
    png_read_info(png, info);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &job->width, &job->height, &depth, &colour, nullptr, nullptr, nullptr);
    // Multiplied in 64 bits, since two 32-bit sides can overflow. Under the default limits, 8192
    // by 8192 passes the side limit but has 67,108,864 pixels against 16,777,216 allowed, so it
    // stops here.
    if (static_cast<uint64_t>(job->width) * job->height > job->maxPixels) png_error(png, "too many pixels");
    bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // These steps bring each source format to four bytes a pixel. A 1-bit grey picture without
    // transparency is widened to 8 bits, spread to RGB and given 0xFF as alpha; a palette picture
    // with tRNS becomes RGB and takes its alpha from that chunk, so it gets no filler.
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows are allocated with width * 4 bytes each, so any other layout must stop before
    // libpng writes to them.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(job->width) * 4)
        png_error(png, "unexpected row layout");
    return true;
}

// Needs job->rows to hold one pointer per image row. Reading on to the end chunk means that a
// picture cut off after its last row is refused too.
bool pngReadRows(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_image(job->png, job->rows.data());
    png_read_end(job->png, nullptr);
    return true;
}

ImagePtr decodePng(std::span<const uint8_t> bytes, const ImageLimits& limits, std::string* why) {
    auto job = std::make_unique<PngJob>();
    // Set before the create call, because libpng allocates its own struct through pngAlloc.
    job->budget.cap = limits.maxMemory;
    job->data = bytes.data();
    job->size = bytes.size();
    job->maxPixels = limits.maxPixels;
    job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job.get(), pngFail, pngWarn, &job->budget,
                                        pngAlloc, pngFree);
    if (!job->png) return fail(why, "PNG: cannot start the decoder");
    job->info = png_create_info_struct(job->png);
    // Declared after `job`, so it runs first: destroying the libpng structs calls pngFree, which
    // still needs the budget inside the job.
    struct Cleanup {
        PngJob& j;
        ~Cleanup() { png_destroy_read_struct(&j.png, j.info ? &j.info : nullptr, nullptr); }
    } cleanup{*job};
    if (!job->info) return fail(why, "PNG: cannot start the decoder");

    png_set_user_limits(job->png, static_cast<png_uint_32>(limits.maxSide),
                        static_cast<png_uint_32>(limits.maxSide));
    // Bounds what text and profile chunks may inflate to, and how many may be kept.
    png_set_chunk_malloc_max(job->png, 1u << 20);
    png_set_chunk_cache_max(job->png, 64);
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);

    if (!pngReadHeader(job.get())) return fail(why, job->message);

    size_t outBytes = static_cast<size_t>(job->width) * job->height * 4;
    // Pixels and working memory share limits.maxMemory. With the default of 128 MiB, a 4096 by
    // 4096 picture takes 64 MiB for output and leaves a cap of 64 MiB, which includes what libpng
    // already holds.
    if (job->budget.used > limits.maxMemory || outBytes > limits.maxMemory - job->budget.used)
        return fail(why, "PNG: the picture needs more memory than allowed");
    job->budget.cap = limits.maxMemory - outBytes;
    auto image = std::make_shared<DecodedImage>();
    image->width = static_cast<int>(job->width);
    image->height = static_cast<int>(job->height);
    image->rgba.resize(outBytes);
    job->rows.resize(job->height);
    // The rows point straight into the output buffer, so no copy follows and the buffer must not
    // be resized from here on.
    for (png_uint_32 y = 0; y < job->height; ++y)
        job->rows[y] = image->rgba.data() + static_cast<size_t>(y) * job->width * 4;

    if (!pngReadRows(job.get())) return fail(why, job->message);
    return image;
}

// ---- JPEG ------------------------------------------------------------------

constexpr int kMaxJpegScans = 256;

// Standard layout with the library's manager first, so the callbacks can get
// back to it from the pointer the library hands them.
struct JpegErr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8];
};

// `created` tells the cleanup whether there is a decompressor to destroy; creation itself can fail
// before it is set.
struct JpegJob {
    jpeg_decompress_struct cinfo{};
    JpegErr err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    uint64_t maxPixels = 0;
    int maxSide = 0;
    std::vector<JSAMPROW> rows;
};

JpegErr* errOf(j_common_ptr c) {
    return reinterpret_cast<JpegErr*>(c->err);
}

// Replaces the library's default handler, which would exit the process.
[[noreturn]] void jpegFail(j_common_ptr c) {
    JpegErr* e = errOf(c);
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    std::snprintf(e->message, sizeof e->message, "JPEG: %s", text);
    std::longjmp(e->jump, 1);
}

// Warnings mean damaged data that the library would paper over; from outside
// we take no damaged picture.
void jpegEmit(j_common_ptr c, int level) {
    // Negative levels are warnings, while trace messages start at zero and are ignored.
    if (level < 0) jpegFail(c);
}

// A progressive file may hold many scans, each a pass over the picture, so decoding time can be
// far out of proportion to its size. Scan 256 is still accepted; scan 257 ends the decode.
void jpegProgress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxJpegScans) {
        JpegErr* e = errOf(c);
        std::snprintf(e->message, sizeof e->message, "JPEG: more than %d scans", kMaxJpegScans);
        std::longjmp(e->jump, 1);
    }
}

bool jpegReadHeader(JpegJob* job, const uint8_t* data, size_t size, long memoryCap) {
    // Armed first because even creating the decompressor can fail. Creation clears most of cinfo,
    // so the memory figure and the progress hook are set after it.
    if (setjmp(job->err.jump)) return false;
    jpeg_create_decompress(&job->cinfo);
    job->created = true;
    job->cinfo.mem->max_memory_to_use = memoryCap;
    job->progress.progress_monitor = jpegProgress;
    job->cinfo.progress = &job->progress;
    jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(job->err.message, sizeof job->err.message, "JPEG: no picture in the data");
        return false;
    }
    uint64_t w = job->cinfo.image_width, h = job->cinfo.image_height;
    if (w == 0 || h == 0 || w > static_cast<uint64_t>(job->maxSide) ||
        h > static_cast<uint64_t>(job->maxSide) || w * h > job->maxPixels) {
        std::snprintf(job->err.message, sizeof job->err.message, "JPEG: %llux%llu is beyond the size limits",
                      static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
        return false;
    }
    // Belongs between jpeg_read_header, which fills in a default, and jpeg_start_decompress, which
    // acts on it. This libjpeg-turbo colour space gives four bytes a pixel with opaque alpha.
    job->cinfo.out_color_space = JCS_EXT_RGBA;
    return true;
}

bool jpegReadRows(JpegJob* job) {
    if (setjmp(job->err.jump)) return false;
    jpeg_start_decompress(&job->cinfo);
    if (job->cinfo.output_width != job->cinfo.image_width ||
        job->cinfo.output_height != job->cinfo.image_height || job->cinfo.output_components != 4) {
        std::snprintf(job->err.message, sizeof job->err.message, "JPEG: unexpected output layout");
        return false;
    }
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        // One call may return fewer rows than asked for, so each pass resumes at output_scanline:
        // after 8 of 100 rows it asks for 92 more, starting at rows[8].
        JSAMPROW* at = job->rows.data() + job->cinfo.output_scanline;
        if (jpeg_read_scanlines(&job->cinfo, at, job->cinfo.output_height - job->cinfo.output_scanline) ==
            0) {
            std::snprintf(job->err.message, sizeof job->err.message, "JPEG: the data ends early");
            return false;
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    return true;
}

ImagePtr decodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits, std::string* why) {
    auto job = std::make_unique<JpegJob>();
    // Attached before the library is first entered, since creation already reports through it.
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegFail;
    job->err.pub.emit_message = jpegEmit;
    job->maxPixels = limits.maxPixels;
    job->maxSide = limits.maxSide;
    struct Cleanup {
        JpegJob& j;
        ~Cleanup() {
            if (j.created) jpeg_destroy_decompress(&j.cinfo);
        }
    } cleanup{*job};

    // The library's own pools are limited by the cap below; the output buffer is ours.
    if (!jpegReadHeader(job.get(), bytes.data(), bytes.size(), static_cast<long>(limits.maxMemory)))
        return fail(why, job->err.message);
    size_t outBytes = static_cast<size_t>(job->cinfo.image_width) * job->cinfo.image_height * 4;
    if (outBytes > limits.maxMemory) return fail(why, "JPEG: the picture needs more memory than allowed");
    // Set before jpegReadRows, because jpeg_start_decompress is where the library sizes its large
    // working arrays.
    job->cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxMemory - outBytes);

    auto image = std::make_shared<DecodedImage>();
    image->width = static_cast<int>(job->cinfo.image_width);
    image->height = static_cast<int>(job->cinfo.image_height);
    image->rgba.resize(outBytes);
    job->rows.resize(job->cinfo.image_height);
    for (size_t y = 0; y < job->rows.size(); ++y)
        job->rows[y] = image->rgba.data() + y * job->cinfo.image_width * 4;

    if (!jpegReadRows(job.get())) return fail(why, job->err.message);
    return image;
}

}  // namespace

// Gathers 6 bits per symbol in `acc` and writes three bytes for every four symbols, so "TWFu"
// becomes "Man". Empty or all-space text gives an empty vector, not null.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, size_t maxBytes) {
    std::vector<uint8_t> out;
    // Only an estimate, as spaces and padding are counted too; the cap keeps a long text from
    // reserving more than maxBytes.
    out.reserve(std::min(text.size() / 4 * 3, maxBytes));
    uint32_t acc = 0;
    int have = 0;
    int pad = 0;
    for (char c : text) {
        if (isBase64Space(c)) continue;
        if (c == '=') {
            ++pad;
            if (pad > 2) return std::nullopt;
            continue;
        }
        if (pad) return std::nullopt;  // data after padding
        int v = kBase64[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++have == 4) {
            if (out.size() + 3 > maxBytes) return std::nullopt;
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            have = 0;
        }
    }
    // A final group is two or three symbols with padding to four; its unused bits are zero.
    if (have == 0) {
        if (pad) return std::nullopt;
    } else if (have == 2 && pad == 2) {
        // Two symbols hold 12 bits, 4 of them spare. "TQ==" gives 1232, whose low four bits are
        // zero, and 1232 >> 4 is 77, 'M'. "TR==" sets a spare bit and is refused.
        if (acc & 0xF) return std::nullopt;
        if (out.size() + 1 > maxBytes) return std::nullopt;
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (have == 3 && pad == 1) {
        // Three symbols hold 18 bits, 2 of them spare. "TWE=" gives 79236: shifted by 10 that is
        // 77, and shifted by 2 and cut to a byte it is 97, so "Ma".
        if (acc & 0x3) return std::nullopt;
        if (out.size() + 2 > maxBytes) return std::nullopt;
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    } else {
        // A lone symbol or the wrong amount of padding, such as "TQ=".
        return std::nullopt;
    }
    return out;
}

ImagePtr decodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits, std::string* why) {
    if (bytes.size() > limits.maxBytes) return fail(why, "the data is larger than the picture limit");
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    try {
        // The length is tested first, so short input is not read past its end.
        if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
            return decodePng(bytes, limits, why);
        if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
            return decodeJpeg(bytes, limits, why);
    } catch (const std::bad_alloc&) {
        return fail(why, "out of memory");
    }
    return fail(why, "neither PNG nor JPEG");
}

ImagePtr decodeBase64Image(std::string_view text, const ImageLimits& limits, std::string* why) {
    auto bytes = base64Decode(text, limits.maxBytes);
    if (!bytes) return fail(why, "not Base64 text within the picture limit");
    return decodeImage(*bytes, limits, why);
}

ImagePtr loadImageFile(const std::filesystem::path& file, const ImageLimits& limits, std::string* why) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return fail(why, "cannot read the file: " + ec.message());
    if (size > limits.maxBytes) return fail(why, "the file is larger than the picture limit");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The size was taken earlier, so a file that has shrunk since fails here, as does one that
    // could not be opened. One that has grown is read only up to the old size.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return fail(why, "cannot read the file");
    return decodeImage(bytes, limits, why);
}

}  // namespace eng
