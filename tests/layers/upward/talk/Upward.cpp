// A file of a lower folder that reaches a folder above it through angle brackets: the layering
// check must refuse it as it refuses the quoted form.
#include <cues/CueFiles.h>
