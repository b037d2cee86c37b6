// ftp and gopher URLs as navigation sorts them before it hands them to the scheme's program:
// 0 not a valid URL of the scheme, 1 a directory, menu or text item, 2 a file. No Windows here.
#pragma once

#include <string>

enum class SchemeUrlClass { Invalid = 0, Directory = 1, File = 2 };

// What an ftp URL names. Parts that the URL does not give keep the values they had.
struct FtpUrlParts {
    std::string host;
    std::string user;
    std::string password;
    int anonymous = 0;
    int port = 0;
    // Always ends with "/" once a path was given.
    std::string directory;
    char type = 0;
    std::string fileName;
};

int ParseFtpUrl(const std::string& url, FtpUrlParts& parts);
int ClassifyFtpUrl(const std::string& url);
int ParseGopherUrl(const std::string& url);
