#include "bench/SpeechFiles.h"

// Where flite is missing, its voices make no speech and the evaluation says so.
namespace mumblo::bench {

Speech SpeakFlite(FliteVoice /*voice*/, const std::string& /*text*/, int /*wordsPerMinute*/) {
    return {};
}

}  // namespace mumblo::bench
