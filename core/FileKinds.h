#pragma once

#include <string>
#include <string_view>

namespace mumblo {

// Extensions of the files the program writes, without their dot.
inline constexpr std::string_view kTalkExtension = "mbl";            // the talk file
inline constexpr std::string_view kSoundCompanionExtension = "mbs";  // the copy of its sound

// The sound companion of a talk file: its name or path with the last three characters turned into
// "mbs", whatever they were. A name shorter than three characters becomes "mbs" alone.
inline std::string SoundCompanionPath(std::string_view talkPath) {
    const std::size_t kept = kSoundCompanionExtension.size();
    const std::size_t base = talkPath.size() >= kept ? talkPath.size() - kept : 0;
    return std::string(talkPath.substr(0, base)) + std::string(kSoundCompanionExtension);
}

// Patterns of the file lists on the screens that choose files.
inline constexpr std::string_view kBitmapPattern = "*.bmp";
inline constexpr std::string_view kWavePattern = "*.wav";
inline constexpr std::string_view kTalkPattern = "*.mbl";
inline constexpr std::string_view kEveryFilePattern = "*.*";

}  // namespace mumblo
