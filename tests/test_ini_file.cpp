#include "ini_file.h"

#include <gtest/gtest.h>
