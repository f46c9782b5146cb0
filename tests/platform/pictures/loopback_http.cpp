/*
 * Serves canned replies over real sockets so that download code can be tested without a network.
 * The constructor binds and listens before it starts the accepting thread, which gives each
 * connection a worker thread of its own. A worker reads the request head, asks the handler for a
 * reply and sends it with the requested stall or extra bytes. The waiting loops watch a shared
 * stop flag, which the destructor sets before joining the threads.
 */
#include "platform/pictures/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

LoopbackHttp::LoopbackHttp(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    a.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 16) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because the loop uses the listening socket at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttp::~LoopbackHttp() {
    stop_ = true;
    // Joined before the socket is closed and the workers are walked: after this, nobody polls the
    // socket or adds a worker. Holding the lock while joining workers cannot deadlock, as serve
    // does not take it.
    acceptor_.join();
    close(listenFd_);
    std::lock_guard g(lock_);
    for (auto& w : workers_)
        w.join();
}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttp::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms timeout bounds how long a set stop flag goes unnoticed while no client
        // connects.
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard g(lock_);
        // Finished threads stay in the list until the destructor joins them.
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

namespace {
bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE that would end the test process.
        ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        data += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
}  // namespace

void LoopbackHttp::serve(int fd) {
    std::string request;
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t k = recv(fd, buf, sizeof buf, 0);
        if (k <= 0) break;
        request.append(buf, static_cast<size_t>(k));
    }
    // Counted before the reply goes out, and even if the request head was incomplete.
    ++requests_;
    size_t sp1 = request.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    // For "GET /good.png HTTP/1.1" the spaces are at 3 and 13, giving 9 characters from position
    // 4. Without two spaces the path is "/".
    std::string path = sp2 == std::string::npos ? "/" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    // Runs on the worker thread, so the handler may be called for several connections at once.
    Reply r = handler_(path);

    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
    for (auto& [k, v] : r.headers)
        head += k + ": " + v + "\r\n";
    if (r.announceLength) head += "Content-Length: " + std::to_string(r.body.size() + r.streamBytes) + "\r\n";
    head += "\r\n";
    bool ok = sendAll(fd, head.data(), head.size());
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(r.stallSeconds);
    while (ok && !stop_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ok && !stop_) ok = sendAll(fd, r.body.data(), r.body.size());
    std::string chunk(64 * 1024, '\0');
    // The last chunk is cut to what remains; 3 MiB goes out as 48 full chunks.
    for (size_t sent = 0; ok && !stop_ && sent < r.streamBytes; sent += chunk.size())
        ok = sendAll(fd, chunk.data(), std::min(chunk.size(), r.streamBytes - sent));
    shutdown(fd, SHUT_WR);
    close(fd);
}
