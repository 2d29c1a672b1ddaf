#pragma once

#include "library/LibraryElements.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class Progress;
class Session;
class UserPrompts;

inline constexpr std::string_view kAddWindowTitle = "Library Insert";
inline constexpr std::string_view kNoSequenceLoaded = "No Sequence Loaded";
inline constexpr std::string_view kChooseElementType = "Description Element Type";
inline constexpr std::string_view kDescriptionMissing = "Description Missing";
inline constexpr std::string_view kNoLibrarySelected = "No Library Selected";

// Adds the session's channel layout first in the library's Layouts section.
bool addLayoutToLibrary(const Session& session, const std::filesystem::path& library,
                        std::string_view description, GuidKey key, const std::filesystem::path& workingFolder,
                        Progress& progress, UserPrompts& prompts);

// Adds the box's effect group first in the library's EffectElements section.
bool addEffectGroupToLibrary(const Session& session, EffectStore& store, const std::filesystem::path& library,
                             const EffectGroupBox& box, std::string_view description, GuidKey key,
                             UserPrompts& prompts);

// The add window "Library Insert": its lists and the checks of OK.
class LibraryAddModel {
public:
    enum class Element { None, EffectGroup, Layout };

    // box: the grid view's active selection box, if any.
    LibraryAddModel(const std::filesystem::path& folder, std::optional<EffectGroupBox> box,
                    std::uint16_t resolution);

    const std::vector<std::string>& libraries() const { return m_libraries; }
    // "Effect Grouping" is offered only with a selection box.
    bool groupingOffered() const { return m_box.has_value(); }
    const std::vector<std::string>& information() const { return m_information; }
    Element element() const { return m_element; }

    void chooseEffectGroup();
    void chooseLayout() { m_element = Element::Layout; }
    // OK: the refusal to show, or nothing when the window may close.
    std::optional<std::string_view> check(std::string_view description,
                                          std::optional<std::size_t> library) const;

    const std::optional<EffectGroupBox>& box() const { return m_box; }

private:
    std::vector<std::string> m_libraries;
    std::optional<EffectGroupBox> m_box;
    std::uint16_t m_resolution;
    std::vector<std::string> m_information;
    Element m_element = Element::None;
};

} // namespace vxo
