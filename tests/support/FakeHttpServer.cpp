#include "FakeHttpServer.h"

#include "TestEnvironment.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sayloft::test {

namespace {

// Longest that a scripted hold or delay lasts when the server is not stopped first.
constexpr auto kLongestHold = std::chrono::seconds(10);

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::pair<std::string, std::string>> decodedQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            const std::string key(item.substr(0, equals));
            const std::string value(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
            items.emplace_back(httplib::detail::decode_url(key, true), httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    return items;
}

FakeRequest recorded(const httplib::Request& request)
{
    FakeRequest result;
    result.method = request.method;
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    result.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        result.query = decodedQuery(target.substr(question + 1));
    }
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue; // added by the server library, not sent by the client
        }
        result.headers.emplace_back(lowerCase(name), value);
    }
    std::stable_sort(result.headers.begin(), result.headers.end(),
        [](const auto& left, const auto& right) { return left.first < right.first; });
    result.body = request.body;
    return result;
}

// `body` in gzip form. The server library would otherwise compress each answer while the client
// waits, and its default (brotli at the highest quality) takes a second of CPU for ten megabytes:
// long enough for a loaded machine to run past a client's time-out.
std::string gzipped(const std::string& body)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot start a gzip stream");
    }
    std::string result(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(result.data());
    stream.avail_out = static_cast<uInt>(result.size());
    const int status = deflate(&stream, Z_FINISH);
    result.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("zlib cannot compress a scripted body");
    }
    return result;
}

bool acceptsGzip(const httplib::Request& request)
{
    return lowerCase(request.get_header_value("Accept-Encoding")).find("gzip") != std::string::npos;
}

} // namespace

std::optional<std::string> FakeRequest::header(std::string_view name) const
{
    const std::string wanted = lowerCase(std::string(name));
    for (const auto& [key, value] : headers) {
        if (key == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

FakeReply FakeReply::text(int status, std::string body, std::string contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.pieces.push_back({ std::move(body), std::chrono::milliseconds(0) });
    return reply;
}

FakeReply FakeReply::fixture(int status, const std::string& name)
{
    std::ifstream file(fixturePath("server/" + name), std::ios::binary);
    if (!file) {
        throw std::runtime_error("missing server fixture " + name);
    }
    std::ostringstream content;
    content << file.rdbuf();
    return text(status, content.str());
}

FakeReply FakeReply::redirect(const std::string& location, int status)
{
    FakeReply reply = text(status, std::string(), "text/plain");
    reply.headers.emplace_back("Location", location);
    return reply;
}

FakeReply FakeReply::silent()
{
    FakeReply reply;
    reply.answers = false;
    return reply;
}

struct FakeHttpServer::State
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Shared, so that a reply of many megabytes is not copied for each request.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const FakeReply>> routes;
    // The gzip form of each whole body that is to be compressed, made when the route is scripted.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::string>> gzippedBodies;
    std::vector<FakeRequest> requests;
    bool isStopping = false;

    // Waits for `duration` or until the server stops; true when it is stopping.
    bool holdFor(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, duration, [this] { return isStopping; });
    }

    void answer(const httplib::Request& request, httplib::Response& response)
    {
        std::shared_ptr<const FakeReply> scripted;
        std::shared_ptr<const std::string> gzippedBody;
        {
            std::lock_guard lock(mutex);
            FakeRequest record = recorded(request);
            const std::pair key { record.method, record.path };
            if (const auto route = routes.find(key); route != routes.end()) {
                scripted = route->second;
            } else {
                scripted = std::make_shared<const FakeReply>(FakeReply::text(404, std::string(), "text/plain"));
            }
            if (const auto gzipped = gzippedBodies.find(key); gzipped != gzippedBodies.end()) {
                gzippedBody = gzipped->second;
            }
            requests.push_back(std::move(record));
        }
        changed.notify_all();
        const FakeReply& reply = *scripted;
        if (reply.awaitsRequests > 0) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, kLongestHold, [&] { return isStopping || requests.size() >= reply.awaitsRequests; });
        }

        if (!reply.answers) {
            holdFor(kLongestHold);
            response.status = 503;
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        const std::size_t total = std::accumulate(reply.pieces.begin(), reply.pieces.end(), std::size_t(0),
            [](std::size_t sum, const FakeReply::Piece& piece) { return sum + piece.bytes.size(); });
        const bool isPlain = reply.ending == FakeReply::Ending::Complete
            && std::all_of(reply.pieces.begin(), reply.pieces.end(),
                [](const FakeReply::Piece& piece) { return piece.delay.count() == 0; });
        if (isPlain && gzippedBody && acceptsGzip(request)) {
            // A provider of known length goes out as it is, so the library does not compress it again.
            response.set_header("Content-Encoding", "gzip");
            response.set_content_provider(gzippedBody->size(), reply.contentType,
                [gzippedBody](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(gzippedBody->data() + offset, length);
                });
            return;
        }
        if (isPlain) {
            std::string body;
            for (const auto& piece : reply.pieces) {
                body += piece.bytes;
            }
            response.set_content(body, reply.contentType);
            return;
        }
        // An unfinished body announces one byte more than it will ever send.
        const std::size_t announced = total + (reply.ending == FakeReply::Ending::Complete ? 0 : 1);
        auto next = std::make_shared<std::size_t>(0);
        response.set_content_provider(
            announced, reply.contentType, [this, scripted, next](std::size_t, std::size_t, httplib::DataSink& sink) {
                const FakeReply& reply = *scripted;
                if (*next < reply.pieces.size()) {
                    const auto& piece = reply.pieces[(*next)++];
                    if (piece.delay.count() > 0 && holdFor(piece.delay)) {
                        return false;
                    }
                    return piece.bytes.empty() || sink.write(piece.bytes.data(), piece.bytes.size());
                }
                if (reply.ending == FakeReply::Ending::Stalled) {
                    holdFor(kLongestHold);
                }
                return false; // closes the connection short of the announced length
            });
    }
};

FakeHttpServer::FakeHttpServer()
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    const auto handler
        = [&state](const httplib::Request& request, httplib::Response& response) { state.answer(request, response); };
    state.server.Get(".*", handler);
    state.server.Post(".*", handler);
    state.server.Put(".*", handler);
    state.server.Patch(".*", handler);
    state.server.Delete(".*", handler);
    // One request per connection, and a connection that brings none is dropped after a second: the
    // server waits for a connection's request without looking at stop(), so an idle connection held
    // open by a client would hold up stop() for as long.
    state.server.set_keep_alive_max_count(1);
    state.server.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this the body waits for a delayed ACK.
    state.server.set_tcp_nodelay(true);
    state.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    state.port = state.server.bind_to_any_port("127.0.0.1");
    if (state.port <= 0) {
        throw std::runtime_error("the fake HTTP server cannot listen on 127.0.0.1");
    }
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    // stop() does nothing to a server whose loop has not started yet, and joining it would then hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state.server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    if (!state.server.is_running()) {
        state.server.stop();
        state.thread.detach();
        throw std::runtime_error("the fake HTTP server did not start");
    }
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

void FakeHttpServer::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->isStopping = true;
    }
    m_state->changed.notify_all();
    m_state->server.stop();
    if (m_state->thread.joinable()) {
        m_state->thread.join();
    }
}

int FakeHttpServer::port() const
{
    return m_state->port;
}

std::string FakeHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_state->port);
}

void FakeHttpServer::route(const std::string& method, const std::string& path, FakeReply reply)
{
    std::shared_ptr<const std::string> gzippedBody;
    if (reply.contentType == FakeReply::kCompressedJson && reply.ending == FakeReply::Ending::Complete) {
        std::string body;
        for (const auto& piece : reply.pieces) {
            body += piece.bytes;
        }
        gzippedBody = std::make_shared<const std::string>(gzipped(body));
    }
    std::lock_guard lock(m_state->mutex);
    m_state->routes[{ method, path }] = std::make_shared<const FakeReply>(std::move(reply));
    if (gzippedBody) {
        m_state->gzippedBodies[{ method, path }] = std::move(gzippedBody);
    } else {
        m_state->gzippedBodies.erase({ method, path });
    }
}

std::vector<FakeRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

} // namespace sayloft::test
