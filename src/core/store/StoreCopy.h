#pragma once

#include <filesystem>
#include <string>

namespace vxo {

class EffectStore;

// Copies every record file of the open store to "<baseName>_<TYPE>.dat" (and its index stamp)
// in the folder, through SQLite's online backup, so the copy holds exactly what the store holds
// now, write-ahead log included. Each file is made under a temporary name and renamed into
// place. Copying onto the store's own files does nothing. kStoreOk or an error code.
int copyStoreFiles(EffectStore& store, const std::filesystem::path& folder, const std::string& baseName);

} // namespace vxo
