#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace vxo {

// The running copy of the program listens on a local (Unix) socket beside its instance lock; a
// copy started later hands it the file it was given and leaves. The socket lives in the user's
// own runtime folder, and only a peer of the same user is heard.
class RunningCopy : public QObject {
public:
    // What a later copy asked for: the file it was given, or none (just come to the front).
    using Request = std::function<void(const std::optional<std::filesystem::path>& file)>;

    // Starts listening (call while holding the instance lock: a socket left by a crash is
    // replaced). `onRequest` runs on the event loop once the sender has been answered.
    explicit RunningCopy(Request onRequest, QObject* parent = nullptr);
    ~RunningCopy() override;
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool listening() const;

    // In a copy that found the lock held: gives the running copy the file, waiting up to
    // `patience` for it to listen (it may still be starting). True once it has taken it.
    static bool handOver(const std::optional<std::filesystem::path>& file, std::chrono::milliseconds patience);

    // Beside the instance lock; none when that folder is not this user's alone.
    static std::optional<std::filesystem::path> socketPath();

private:
    struct Peer {
        std::unique_ptr<QSocketNotifier> notifier;
        std::string request;
    };
    void accept();
    void read(int fd);
    void drop(int fd);

    Request m_onRequest;
    std::filesystem::path m_path;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Peer> m_peers;
};

} // namespace vxo
