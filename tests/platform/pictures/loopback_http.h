#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests: each connection
// gets one reply chosen by the request path, then the connection closes.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttp {
  public:
    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool announceLength = true;  // false: the body ends when the connection closes
        size_t streamBytes = 0;      // this many more bytes after the body, in chunks
        double stallSeconds = 0;     // pause after the headers (cut short when the server stops)
    };
    using Handler = std::function<Reply(const std::string& path)>;

    explicit LoopbackHttp(Handler handler);
    ~LoopbackHttp();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int requests() const { return requests_; }

  private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
};
