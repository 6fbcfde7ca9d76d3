// Test plug-ins and real deliverables, loaded and driven through their exports.
#include <gtest/gtest.h>
