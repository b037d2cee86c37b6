// The two dialogs the network layer asks the user with: what the sockets and the transfer call.
#pragma once

#include <windows.h>

#include <string>

// The end code of the network warning dialog that asks for another try.
constexpr int kNetWarningRetry = 1011;

// Shows the network warning (the error's text and the host) over |parent| and returns how it
// ended: kNetWarningRetry, or IDCANCEL.
int RunNetWarningDialog(HWND parent, const std::string& errorText, const std::string& host);

// Asks for the user name and password of |host| over |parent|. True with both filled in on OK.
bool RunAuthDialog(HWND parent, const std::string& host, std::string& user, std::string& password);
