#pragma once

#include <string_view>

namespace mumblo {

// Extensions of the files the program writes, without their dot.
inline constexpr std::string_view kTalkExtension = "mbl";            // the talk file
inline constexpr std::string_view kSoundCompanionExtension = "mbs";  // the copy of its sound

// Patterns of the file lists on the screens that choose files.
inline constexpr std::string_view kBitmapPattern = "*.bmp";
inline constexpr std::string_view kWavePattern = "*.wav";
inline constexpr std::string_view kTalkPattern = "*.mbl";
inline constexpr std::string_view kEveryFilePattern = "*.*";

}  // namespace mumblo
