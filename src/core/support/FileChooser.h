#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

// A file picked by the user: the desktop shows a file dialog, tests answer from a script.
struct FileRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string filter; // "VXO Sequence Files (*.vxo)"
    std::filesystem::path startFolder;
    // Off where the caller asks its own question about an existing file.
    bool confirmOverwrite = true;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> choose(const FileRequest& request) = 0;
};

// Answers from a queue (cancel when it runs dry) and records every request.
class ScriptedFileChooser final : public FileChooser {
public:
    std::optional<std::filesystem::path> choose(const FileRequest& request) override {
        m_requests.push_back(request);
        if (m_answers.empty())
            return std::nullopt;
        auto a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    void queue(std::optional<std::filesystem::path> answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<FileRequest>& requests() const { return m_requests; }

private:
    std::deque<std::optional<std::filesystem::path>> m_answers;
    std::vector<FileRequest> m_requests;
};

} // namespace vxo
