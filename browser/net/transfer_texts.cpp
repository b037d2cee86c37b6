#include "transfer_parts.h"

#include "utilities.h"

namespace transfer_parts {
namespace {
struct StringText {
    UINT id;
    const char* text;
};
constexpr StringText kTexts[] = {
    {kStrUnableToOpenFile, "Unable to open file \"%1\"."},
    {kStrReadingFile, "Reading File..."},
    {kStrReadingCache, "Reading Cache..."},
    {kStrWaiting, "Waiting for Response..."},
    {kStrConnecting, "Connecting"},
    {kStrConnectingTo, "Connecting to %1"},
    {kStrErrorConnectingTo, "Error connecting to %1"},
    {kStrErrorConnecting, "Error connecting to site"},
    {kStrConnected, "Connected"},
    {kStrReceiving, "Receiving"},
    {kStrSubmitting, "Submitting query"},
    {kStrRequesting, "Requesting page"},
    {kStrDone, " "},
    {kStrSaving, "Saving..."},
    {kStrRetrieving, "Retrieving to activate..."},
    {kStrKiloBytes, "KB"},
    {kStrSaveToDisk, "Save To Disk"},
    {kStrAlreadyDownloading, "This item is already being downloaded.  Do you want to download it again?"},
    {kStrInsecureReceive, "The data you are receiving is not secure."},
};
}  // namespace

std::string TransferText(UINT id) {
    std::string text = LoadAppString(id);
    if (!text.empty()) return text;
    for (const StringText& entry : kTexts) {
        if (entry.id == id) return entry.text;
    }
    return {};
}

}  // namespace transfer_parts
