// Names of the copy search's indexes for failure messages, and all of them for loops.
#pragma once

#include "codecs/match_search.h"

namespace cartpack::test {

inline constexpr match_index all_indexes[] = {match_index::adaptive, match_index::candidate_lists,
                                              match_index::suffix_array};

inline const char* index_name(match_index index) {
  switch (index) {
    case match_index::adaptive: return "adaptive";
    case match_index::candidate_lists: return "candidate lists";
    case match_index::suffix_array: return "suffix array";
  }
  return "?";
}

}  // namespace cartpack::test
