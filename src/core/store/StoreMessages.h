#pragma once

#include <string_view>

namespace vxo {

// Texts the store shows; printf formats where the text carries values.
namespace storemsg {

inline constexpr std::string_view kRecordNameNull = "Record Name is NULL";
inline constexpr std::string_view kRecordNameNotFound = "Record Name Not Found";
inline constexpr std::string_view kIndexNotAssociated = "Index File is NOT Associated with Data File";
inline constexpr std::string_view kNoFileNumber = "CAN'T FIND HFILE FOR CTREE #";
inline constexpr std::string_view kKeySegLength = "KEY SEG LENGTH NOT 2 OR 4 or 8";
inline constexpr std::string_view kKeyNoField = "KEY NO FOUND FIELD PTR";
inline constexpr std::string_view kReadEqualNoKey = "EQLREC - NOT INDEX KEY";

inline constexpr const char* kAddError =
    "Next Time You Talk to Obu - Tell Him - Add Ctree Error of %d and IsamError "
    "of %d, DB - %s, IsamFile = %d, SystemCode = %d %s";
inline constexpr std::string_view kAddErrorBox = "ADD_RECORD ERROR";
inline constexpr const char* kRewritePointerZero = "Next Time You Talk to Obu - Tell Him What You are Doing "
                                                   "and that ReWrite Record Pointer is ZERO, DB - %s";
inline constexpr const char* kRewriteConcern =
    "Next Time You Talk to Obu - Tell Him What You are Doing and that ReWrite Concern, DB - %s";
inline constexpr const char* kRewriteError =
    "Next Time You Talk to Obu - Tell Him - ReWrite Ctree Error of %d and "
    "IsamError of %d, DB - %s, IsamFile = %d, SystemCode = %d %s";
inline constexpr std::string_view kRewriteErrorBox = "ReWrite_RECORD ERROR";
inline constexpr std::string_view kDeleteErrorBox = "DELETE_RECORD ERROR";

inline constexpr const char* kStructMismatch = "Debug DB Struct Mismatch %s - Stated = %d and Actual = %d";
inline constexpr std::string_view kOpenLibraryError = "ERROR Opening CTREE";
inline constexpr const char* kRebuiltAlready = "Rebuilt Already and CREIFILX Error %d on %s";
inline constexpr const char* kRequiresRebuild = "%s Requires to be ReBuilt";
inline constexpr const char* kRebuildFailed = "Rebuild Failed on %s, isam_err = %u, sysiocod = %u\n\n";
inline constexpr const char* kCreateError = "CREIFILX Error %d on %s";
inline constexpr const char* kOpenError = "Open Error %d on %s with Isam File %d and Isam Error %d";

inline constexpr std::string_view kIndexInterference =
    "A Database Index Error has been Detected.\n\r\n\rShut the Server DOWN, \n\r\n\rRestart the Server and "
    "Click "
    "'REBUILD and CLEAN";

inline constexpr const char* kMarkerRemoveFailed =
    "Tell Obu Remove Ctree Rebuild Test File Failed Error \r\n\r\n%s";
inline constexpr std::string_view kMarkerAccessDenied = "Path Read Only or File Open";
inline constexpr const char* kMarkerRemoveFailedCode =
    "Tell Obu Remove Ctree Rebuild Test File Failed Error Code %d";

// Told after a crash marker was found at open (our own texts).
inline constexpr const char* kCrashChecking =
    "Checking %s - the Effects DataBase was not Closed Properly Last Time";
inline constexpr std::string_view kCrashCheckedSound =
    "The Effects DataBase was not Closed Properly Last Time\r\n\r\nIt has been Checked and is in Good Order";
inline constexpr const char* kCrashRepaired = "The Effects DataBase was not Closed Properly Last "
                                              "Time\r\n\r\n%s was Damaged and has been Repaired\r\n\r\n"
                                              "%u Records were Recovered; the Damaged File was kept as %s";

inline constexpr std::string_view kUpgradeNeeded =
    "We Need to UpGrade the Effects DataBase\r\n\r\nThis will take a few minutes";
inline constexpr const char* kTotalElements = "Total Elements to Process %u";

inline constexpr std::string_view kPurgeQuestion =
    "VXO Does Not Remove Effects From the Database when you DELETE Them\r\n\r\nThis can lead to a Larger "
    "than "
    "required Databases\r\n\r\nThis Task WILL take some Time\r\n\r\nContinue?";
inline constexpr const char* kPurgeDone =
    "Started with %u Effects in your Database\r\n\r\nRemoved %u\r\n\r\nYou currently have %u active Effects";

} // namespace storemsg

// A printf-formatted message text.
template <typename... Args> std::string formatMessage(const char* format, Args... args);

} // namespace vxo

#include <cstdio>
#include <string>

template <typename... Args> std::string vxo::formatMessage(const char* format, Args... args) {
    char buf[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(buf, sizeof buf, format, args...);
#pragma GCC diagnostic pop
    return buf;
}
