#include "editor/GridRows.h"

#include "session/Session.h"

namespace vxo {

const RawChan* GridRows::rowChannel(const Session& session, std::size_t index) const {
    return index < rows.size() ? session.channels().findByKey(rows[index]) : nullptr;
}

} // namespace vxo
