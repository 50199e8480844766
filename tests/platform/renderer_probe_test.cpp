// The renderer probe: which names are software renderers, and the probe itself on a display
// of its own, where Mesa is told to render in software as on the test machines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "failing_test.h"
#include "game_driver.h"
#include "platform/renderer_probe.h"

TEST(RendererProbe, SoftwareRenderersAreKnownByName) {
  const struct {
    const char* name;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.name), c.software) << c.name;
}

TEST(RendererProbe, NamesTheDisplaysRendererOrNothingWithoutADisplay) {
  std::string display;
  ASSERT_GT(start_private_xvfb(display), 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("DISPLAY", display.c_str(), 1);
  const std::string name = probe_renderer_name();
  EXPECT_TRUE(is_software_renderer(name)) << "renderer: \"" << name << "\"";
  // The same again: the probe leaves nothing behind that a second one trips over.
  EXPECT_EQ(probe_renderer_name(), name);

  setenv("DISPLAY", ":987", 1);  // no server answers there
  EXPECT_EQ(probe_renderer_name(), "");
}

// Run only by this program's exit-status check.
FAILING_PLAIN_TEST_FOR_EXIT_STATUS(RendererProbe)
