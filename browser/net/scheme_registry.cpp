#include "scheme_registry.h"

#include <windows.h>

#include <cstdio>

#include "registry_key.h"
#include "scheme_builder.h"
#include "scheme_lookup.h"

namespace {

constexpr UINT kExecSucceededAbove = 31;

std::string HandlerKey(const std::string& prefix, std::size_t index) {
    return "\\" + prefix + std::to_string(index);
}

std::vector<std::pair<std::string, std::string>> ReadValues(CRegistryKey& key) {
    std::vector<std::pair<std::string, std::string>> values;
    std::string name;
    for (DWORD index = 0; key.EnumValue(index, name); ++index)
        values.emplace_back(name, key.GetString(name.c_str()));
    return values;
}

std::vector<SchemeHandlerRecord> ReadHandlers() {
    std::vector<SchemeHandlerRecord> handlers;
    CRegistryKey schemes(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Schemes));
    std::string name;
    for (DWORD index = 0; schemes.EnumKey(index, name); ++index) {
        CRegistryKey handler(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Schemes));
        handler.SetSubKey("\\" + name);
        SchemeHandlerRecord record;
        record.program = handler.GetString("ClsID");
        record.command = handler.GetString("Command");
        handler.SetSubKey("Wildcards");
        record.wildcards = ReadValues(handler);
        handler.SetSubKey("\\" + name + "\\Filters");
        for (auto& [value, data] : ReadValues(handler)) record.filters.push_back(std::move(data));
        handlers.push_back(std::move(record));
    }
    return handlers;
}

}  // namespace

bool FindSchemeHandlers(const std::string& text, std::vector<std::string>& programs,
                        std::vector<std::string>& commands, std::string& extracted) {
    programs.clear();
    commands.clear();
    SchemeLookup lookup = ChooseSchemeHandlers(ReadHandlers(), text);
    programs = std::move(lookup.programs);
    commands = std::move(lookup.commands);
    extracted = std::move(lookup.extracted);
    return lookup.unique;
}

std::string GetSchemeServerCommand(const std::string& program) {
    if (program.empty() || program[0] != '{') return program;
    CRegistryKey server(HKEY_CLASSES_ROOT, "CLSID\\" + program + "\\LocalServer32");
    return server.GetDefault();
}

bool LaunchSchemeHandler(const std::string& program, const std::string& argument, int showState) {
    const auto line = BuildSchemeCommandLine(GetSchemeServerCommand(program), argument);
    if (!line) return false;
    return ::WinExec(line->c_str(), static_cast<UINT>(showState)) > kExecSucceededAbove;
}

void CSchemeBuilder::WriteToRegistry(const std::string& prefix, const std::string& clsid, bool flag) const {
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        const std::string handler = HandlerKey(prefix, i);
        CRegistryKey key(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Schemes));
        key.SetSubKey(handler);
        key.SetString("ClsID", clsid);
        key.SetString("Command", m_commands[i]);
        key.DeleteKey("Filters");
        key.DeleteKey("Wildcards");
        key.CreateSubKey("Filters");
        int written = 0;
        const std::string owner = std::to_string(i) + ",";
        for (const auto& filter : m_filters) {
            if (filter.compare(0, owner.size(), owner) != 0) continue;
            char name[16];
            std::snprintf(name, sizeof name, "%03d", written++);
            key.SetString(name, filter.substr(owner.size()));
        }
        key.SetSubKey(handler);
        key.CreateSubKey("Wildcards");
        // Named by the character itself, so that even a comma can be a wildcard.
        for (const auto& wildcard : m_wildcards) {
            if (wildcard.size() >= 2) key.SetString(wildcard.substr(0, 1).c_str(), wildcard.substr(2));
        }
    }
    CRegistryKey classes(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Clsid));
    classes.SetString(clsid.c_str(), prefix);
    CRegistryKey types(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::UrlTypes));
    for (const auto& type : m_urlTypes) types.SetString(type.c_str(), (flag ? "1" : "0") + clsid);
}
