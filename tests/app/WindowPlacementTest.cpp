#include <gtest/gtest.h>

#include "app/WindowPlacement.h"

namespace mumblo {
namespace {

TEST(WindowPlacement, CentresTheOuterBoxWithoutClamping) {
    struct Case {
        int screen, window, edge;
    };
    const Case cases[] = {
        {1024, 400, 312},
        {768, 400, 184},
        {1920, 400, 760},
        {800, 400, 200},
        {300, 400, -50},  // a screen narrower than the window gives a negative
                          // edge
        {0, 400, -200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredEdge(c.screen, c.window), c.edge) << c.screen << " " << c.window;
    }
}

}  // namespace
}  // namespace mumblo
