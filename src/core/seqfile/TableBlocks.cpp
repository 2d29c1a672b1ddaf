#include "seqfile/TableBlocks.h"

namespace vxo {

std::vector<TableBlock> encodeTableBlocks(const SequenceTables&, const ChannelTable&, const ProcessFlags&) {
    return {};
}

bool decodeTableBlock(std::uint8_t type, std::span<const std::uint8_t>, SequenceTables&, const ChannelTable&,
                      MyDocument&) {
    return type >= kTemplateBlock && type <= kStickyBlock;
}

} // namespace vxo
