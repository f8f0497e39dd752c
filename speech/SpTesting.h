#pragma once

#include <string>

// Test hooks for what the real engines cannot do on demand.
namespace SpTesting {

enum Object { VoiceObject, FileStreamObject };
// The creation of the given kind fails after `after` more successful ones; -1 clears.
void failCreation(Object object, int after);
// Called by the creators: true when this creation must fail.
bool creationFails(Object object);

// Speaking a text that contains marker fails as an engine failing on its
// input would; an empty marker clears it.
void failEngineOn(const std::string& marker);
bool engineFailsOn(const std::string& utf8);

// Counts the calls that set a voice object's voice, output, stream, volume or rate.
int settingCalls();
void countSettingCall();

} // namespace SpTesting
