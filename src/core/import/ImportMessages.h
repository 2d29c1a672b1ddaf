/*
 * Holds the fixed texts the Vixen, LOR and Audacity label imports show in message boxes, file
 * dialogs and the progress window. They are grouped by the import that uses them: general file
 * choice first, then the Vixen file and profile texts, then LOR, then labels.
 */
#pragma once

#include <string_view>

namespace vxo {

// What the Vixen, LOR and label imports tell the user, character for character.
inline constexpr std::string_view kVixenNeedsNewSequence =
    "I'm Sorry - Importing a Vixen File can only occur with a New Sequence - you don't want to wipe out this "
    "one";
// Matches the Vixen text above except for the program name.
inline constexpr std::string_view kLorNeedsNewSequence =
    "I'm Sorry - Importing a LOR File can only occur with a New Sequence - you don't want to wipe out this "
    "one";
// Each filter pairs a description with its wildcard in parentheses, the form a file dialog's
// filter entry takes.
inline constexpr std::string_view kVixenFileFilter = "Vixen Sequence Files (*.vix)";
inline constexpr std::string_view kLorFileFilter = "LOR Sequence Files (*.lms)";
inline constexpr std::string_view kVixenProfileFilter = "Vixen Profile Files (*.pro)";
inline constexpr std::string_view kLabelFileFilter = "Audacity Label Track File (*.txt)";
inline constexpr std::string_view kNotVixFile = "FILE Selected is not an VIX file";
inline constexpr std::string_view kNotLorFile = "FILE Selected is not an LOR file";
inline constexpr std::string_view kNotTxtFile = "FILE Selected is not an TXT file";
// Used only by the LOR import: it is the one message that speaks of RGB channels.
inline constexpr std::string_view kMustShutDownForLorRgb =
    "We Must Shut Down to Properly Utilize the Newly Created RGB Channels";

inline constexpr std::string_view kUnableToOpenVix = "Unable to Open VIX XML FILE";
inline constexpr std::string_view kNotAVixFile = "Does Not Appear to be a VIX File";
inline constexpr std::string_view kTotalTimeMissing = "Total Time in Msec Missing";
// The three millisecond values named are whole multiples of the 25 ms unit that the document's
// resolution is counted in.
inline constexpr std::string_view kVixResolution = "I'm Sorry - VIX Resolution is not 25, 50, or 100 msec";
inline constexpr std::string_view kVixTicNotExact = "Vixen Tic Not Exact - Round Up by One";
inline constexpr std::string_view kErrorSettingChannels = "Error Setting Channels";
inline constexpr std::string_view kSelectProfile = "Select the Profile Associated with this VIX File";
inline constexpr std::string_view kUnableToOpenProfile = "Unable to Open VIX Profile FILE";
inline constexpr std::string_view kNotAProfile = "Does Not Appear to be a VIX Profile";
inline constexpr std::string_view kNoChannelsInProfile = "No Channel Information in VIX Profile File";
inline constexpr std::string_view kChannelIndexPath = "Error Setting Channels Index Path";
// The two CR LF pairs put a blank line between the two sentences when the text is shown.
inline constexpr std::string_view kChannelsFromCount =
    "No Channel Information in VIX File\r\n\r\nChannel Creation From Vix Count";
inline constexpr std::string_view kNoMemoryForChannel = "No Memory For Channel Data Available";
inline constexpr std::string_view kEventValuesPath = "Error Setting Path to EventValues";
inline constexpr std::string_view kNoChannelsForData = "I have No Channels for Data";
// "Converted %d channels to VXO Format"
inline constexpr std::string_view kConvertedBefore = "Converted ";
inline constexpr std::string_view kConvertedAfter = " channels to VXO Format";

inline constexpr std::string_view kUnableToOpenLor = "Unable to Open LOR XML FILE";
inline constexpr std::string_view kNotALorFile = "Does Not Appear to be a LOR File";
inline constexpr std::string_view kNoChannelsInLor = "No Channel Information in LOR File";
// A display-group member whose channel no longer exists takes this text as its name.
inline constexpr std::string_view kDeletedMemberName = "Channel Deleted - Redo Group";

// The label import is the only one with messages here about a single channel's type.
inline constexpr std::string_view kNotWordChannel = "Sorry - Channel Must be a WORD type Channel";
inline constexpr std::string_view kLabelFileUnreadable = "Error - Failed to Open Audacity Label Track File";

// The progress window's line while channels are worked through.
inline constexpr std::string_view kWorkingElement = "Working Element";

} // namespace vxo
