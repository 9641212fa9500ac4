// The two stages of fit_target (target.hpp): the continuous search in the
// cookbook family equal to the library's shapes, and the record values
// refined on the coefficient words.
#pragma once

#include <functional>
#include <vector>

#include "peq_settings/target.hpp"

namespace peq_settings {

std::vector<CookbookFilter> fit_cookbook_family(const std::function<double(double)> &target_db,
                                                int max_bands, int rate);
TargetFit fit_on_words(const std::vector<CookbookFilter> &filters,
                       const std::function<double(double)> &target_db, int rate);

}  // namespace peq_settings
