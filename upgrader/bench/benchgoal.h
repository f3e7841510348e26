// The last word of a benchmark: its goal and whether this run met it, so
// that a reader need not compare the figures with the documents by hand.
#pragma once

#include <cstdio>

inline void printGoal(const char *goal, bool met)
{
    std::printf("goal: %s: %s\n", goal, met ? "met" : "not met");
}
