/*
 * Finds the process that holds the far end of a connected local socket, and that process's
 * children, by reading kernel interfaces afresh on each call with no shared state. peerInode asks
 * the kernel's sock_diag netlink interface for the peer socket's inode. processOf first tries the
 * process that SO_PEERCRED reports, and otherwise scans /proc for processes named like the
 * service. Both routes use holds to confirm a candidate by matching its descriptor links against
 * that inode. withChildren adds the children listed under each of a process's threads.
 */
#include "speech/SpeechdPeer.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace sayloft::SpeechdPeer {

namespace {

// The name the kernel keeps for the service's process (its first 15 characters).
constexpr std::string_view kServiceName = "speech-dispatch";

// Accepts only text that is a whole positive int: "123" gives 123, while "12a", "0", "-5", "self"
// or an out-of-range value give nothing.
std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

// The inode of the socket at the other end of the local socket `socket`, as the kernel's socket
// diagnostics report it.
std::optional<std::uint32_t> peerInode(int socket)
{
    struct stat info
    {
    };
    // The inode that fstat reports for the socket is the key the diagnostics query looks it up by;
    // a descriptor that is not a socket ends the lookup here.
    if (fstat(socket, &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } query {};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_UNIX;
    // All state bits are set so that the socket matches whatever state it is in.
    query.request.udiag_states = ~0u;
    query.request.udiag_ino = static_cast<std::uint32_t>(info.st_ino);
    query.request.udiag_show = UDIAG_SHOW_PEER;
    // No cookie: the socket is named by its inode alone.
    query.request.udiag_cookie[0] = ~0u;
    query.request.udiag_cookie[1] = ~0u;
    std::optional<std::uint32_t> peer;
    alignas(nlmsghdr) char reply[8192];
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (sendto(link, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof query) {
        // A reply arrives at once or not at all; a closed link ends the wait.
        const ssize_t length = recv(link, reply, sizeof reply, 0);
        auto* header = reinterpret_cast<nlmsghdr*>(reply);
        int left = static_cast<int>(length);
        // An error reply carries NLMSG_ERROR as its type, so it fails this check and the result
        // stays absent.
        if (length > 0 && NLMSG_OK(header, left) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && header->nlmsg_len >= NLMSG_LENGTH(sizeof(unix_diag_msg))) {
            auto* message = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
            // The attributes follow the fixed unix_diag_msg, and this counts the bytes left for
            // them.
            int attributesLeft = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            // The loop goes on only while a whole attribute header fits and its stated length
            // stays within what is left.
            for (auto* attribute = reinterpret_cast<nlattr*>(message + 1);
                 attributesLeft >= static_cast<int>(sizeof(nlattr)) && attribute->nla_len >= sizeof(nlattr)
                 && attribute->nla_len <= attributesLeft;) {
                if (attribute->nla_type == UNIX_DIAG_PEER && attribute->nla_len >= NLA_HDRLEN + sizeof(std::uint32_t)) {
                    std::uint32_t inode = 0;
                    std::memcpy(&inode, reinterpret_cast<char*>(attribute) + NLA_HDRLEN, sizeof inode);
                    peer = inode;
                    break;
                }
                // Attributes start on 4-byte boundaries: an nla_len of 5 advances 8 bytes.
                const int step = NLA_ALIGN(attribute->nla_len);
                attributesLeft -= step;
                attribute = reinterpret_cast<nlattr*>(reinterpret_cast<char*>(attribute) + step);
            }
        }
    }
    // The netlink socket is closed on every path once it was opened.
    close(link);
    return peer;
}

// Whether `process` holds the socket whose inode is `inode`.
bool holds(int process, std::uint32_t inode)
{
    // A descriptor that refers to socket inode 4021 reads as the link "socket:[4021]".
    const std::string target = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(process) + "/fd";
    // A process that is gone or not readable ends the walk with false.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        // A link that cannot be read gives an empty path, which never matches.
        if (std::filesystem::read_symlink(it->path(), linkError).native() == target)
            return true;
    }
    return false;
}

std::string firstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::optional<int> processOf(int socket)
{
    const std::optional<std::uint32_t> peer = peerInode(socket);
    if (!peer)
        return std::nullopt;
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // The reported pid is used only if it still holds the peer end, since another process may hold
    // that end now.
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0
        && holds(credentials.pid, *peer))
        return credentials.pid;
    // Only the service's own processes are looked into, by the name the kernel keeps for each.
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        // Directories under /proc whose names are not positive numbers, such as "self", are
        // skipped.
        const std::optional<int> process = number(it->path().filename().native());
        // The cheap name check comes before the descriptor walk, so only processes named like the
        // service have their descriptors read.
        if (process && firstLine(it->path() / "comm") == kServiceName && holds(*process, *peer))
            return process;
    }
    return std::nullopt;
}

std::vector<int> withChildren(int process)
{
    std::vector<int> result { process };
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    // Children are listed per thread, so every task's "children" file is read and its
    // space-separated ids are appended after the process itself.
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        std::ifstream in(it->path() / "children");
        for (std::string child; in >> child;) {
            if (const std::optional<int> id = number(child))
                result.push_back(*id);
        }
    }
    return result;
}

} // namespace sayloft::SpeechdPeer
