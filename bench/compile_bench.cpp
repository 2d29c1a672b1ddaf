// The compile of a 2,000-channel x 12,000-cell sequence into its output file (with the file's
// checksum, synced to disk and renamed into place) against writing as many bytes with one
// buffered fwrite loop (synced likewise); and reading the file back (parse + hex decode into
// byte arrays) against the XML parse alone. Baselines are measured in the same run.
#include "model/OutputTables.h"
#include "output/IdataReader.h"
#include "output/OutputCompile.h"
#include "session/Session.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChannels = 2000;
constexpr std::uint32_t kCells = 12000;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void buildSequence(vxo::Session& session, const fs::path& curves) {
    session.document().h_SizeOfDataArrayForAudioAndOutput = kCells;
    session.document().h_WavFN = "/show/Bench.PCM";
    std::ofstream(curves / "Soft.vxoDC") << "<VXO_DimmingData>\n<DimmingData>\n"
                                            "<Sequence-Controller>255-200</Sequence-Controller>\n"
                                            "</DimmingData>\n</VXO_DimmingData>\n";
    vxo::UniverseRecord u;
    for (std::size_t i = 0; i < kChannels; ++i) {
        if (i % 500 == 0) {
            if (i > 0)
                session.tables().universes.append(u);
            u = {};
            u.h_Universe = static_cast<std::uint32_t>(i / 500 + 1);
            u.h_Transport = 2;
            u.h_Protocol = 2;
        }
        vxo::ChannelSpec spec;
        spec.key = session.keys().next();
        spec.name = "Channel " + std::to_string(i);
        spec.controllerChannel = static_cast<std::uint16_t>(i % 500 + 1);
        vxo::RawChan* c = session.addChannel(spec);
        if (!c)
            std::exit(2);
        c->levels.resize(kCells);
        for (std::uint32_t cell = 0; cell < kCells; ++cell)
            c->levels[cell] = static_cast<float>((cell * 7 + i) % 101);
        if (i % 4 == 0)
            c->h_DimmingCurve = "Soft.vxoDC";
        u.channelKeys.push_back(c->key);
    }
    session.tables().universes.append(u);
}

// The same bytes through stdio, one Block-sized line at a time, then synced and renamed.
double fwriteLoop(const fs::path& file, const std::vector<char>& bytes) {
    constexpr std::size_t kLine = 170;
    const fs::path temp = file.string() + ".tmp";
    const auto t0 = Clock::now();
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        std::exit(3);
    for (std::size_t done = 0; done < bytes.size(); done += kLine)
        if (std::fwrite(bytes.data() + done, 1, std::min(kLine, bytes.size() - done), out) == 0)
            std::exit(3);
    if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0 || std::fclose(out) != 0)
        std::exit(3);
    fs::rename(temp, file);
    return since(t0);
}

std::vector<char> readAll(const fs::path& file) {
    std::vector<char> bytes(fs::file_size(file));
    std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vxo-bench-compile-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home" / "DimmingCurves");
    vxo::FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    vxo::ScriptedPrompts prompts;
    vxo::Session session(dir / "home", clock, prompts);
    buildSequence(session, dir / "home" / "DimmingCurves");
    const vxo::CompileSource source{session.document(),        session.channels(),
                                    session.tables().universes, session.tables().comPorts,
                                    session.tables().triggers,  session.tables().videoStarts};
    vxo::CompileOptions options;
    options.dimmingCurves = dir / "home" / "DimmingCurves";
    vxo::NoProgress progress;

    // On disk the sync dominates both sides; on tmpfs (no sync to wait for) the compile's own
    // work shows: the conversion to bytes, the hex text and the checksum.
    struct Place {
        const char* name;
        fs::path folder;
    };
    std::vector<Place> places{{"disk", dir}};
    if (fs::is_directory("/dev/shm")) {
        places.push_back({"tmpfs", fs::path("/dev/shm") / dir.filename()});
        fs::create_directories(places.back().folder);
    }
    for (const Place& place : places) {
        const fs::path file = place.folder / "Bench.vxoIdata";
        double compile = 1e300, plainWrite = 1e300, read = 1e300, parse = 1e300;
        std::uint64_t bytes = 0;
        for (int run = 0; run < 3; ++run) {
            auto t0 = Clock::now();
            const auto r = vxo::compileOutputSequence(source, options, file, progress);
            if (!r)
                return 2;
            compile = std::min(compile, since(t0));
            bytes = r->bytes;
            plainWrite = std::min(plainWrite, fwriteLoop(place.folder / "plain.bin", readAll(file)));

            t0 = Clock::now();
            const auto back = vxo::readIdataFile(file);
            if (!back || back->universes.size() != 4 || back->universes[0].channels[0].levels.size() != kCells)
                return 2;
            read = std::min(read, since(t0));
            t0 = Clock::now();
            {
                pugi::xml_document doc;
                if (!doc.load_file(file.c_str()))
                    return 2;
            }
            parse = std::min(parse, since(t0));
        }
        std::printf("%s: compile (%zu channels x %u cells, %.0f MB, checksum, synced): %.3f s, buffered fwrite "
                    "loop (synced) %.3f s, ratio %.2f (target <= 1.5)\n",
                    place.name, kChannels, kCells, static_cast<double>(bytes) / 1e6, compile, plainWrite,
                    compile / plainWrite);
        std::printf("%s: read back (parse + hex decode): %.3f s, XML parse alone %.3f s, ratio %.2f (target <= "
                    "1.5)\n",
                    place.name, read, parse, read / parse);
        if (place.folder != dir)
            fs::remove_all(place.folder);
    }
    fs::remove_all(dir);
    return 0;
}
