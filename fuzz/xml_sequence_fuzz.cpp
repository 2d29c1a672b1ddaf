// libFuzzer target: the XML sequence import, with the render cache beside it.
#include "xml_sequence_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A folder of this process's own for the sequence, its work files and its effects database.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxo-fuzz-xml-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    vxo::fuzz::feedXmlSequence(std::string_view(reinterpret_cast<const char*>(data), size), folder.path);
    return 0;
}
