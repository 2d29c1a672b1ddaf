#pragma once

#include "core/channels/ChannelsFixture.h"
#include "editor/Renderer.h"

namespace vxo::test {

// The channels fixture with a renderer, placing whole records as well.
class EditorFixture : public ChannelsFixture {
protected:
    Renderer renderer{session, store};

    using ChannelsFixture::place;
    GuidKey place(RawChan& c, std::uint32_t cell, EffectData e) {
        e.E_Guid = session.newKey();
        EXPECT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(cell, e.E_Guid);
        return e.E_Guid;
    }
};

} // namespace vxo::test
