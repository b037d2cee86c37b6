// The browser's sound events in the system's sound settings: registration, lookup and play.
#pragma once

#include <windows.h>

#include <string>

// Loads the application group and label from the resource library; start-up calls it once.
void LoadSoundEventNames();
void RegisterSoundEvent(const std::string& event, UINT labelId, const std::string& defaultSound,
                        HINSTANCE module);
void RegisterSoundEventText(const std::string& event, const std::string& label,
                            const std::string& defaultSound);
std::string GetEventSoundFile(const std::string& event);
BOOL PlayEventSound(const std::string& event, bool loop);
void StopSound();
