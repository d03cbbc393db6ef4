/*
 * Puts the profile's current settings and the chosen saber's name on one line of key=value pairs,
 * for traces and dumps.
 */
#include "app/StateLine.h"

#include "data/DataProduct.h"
#include "data/DataProfile.h"

#include <vector>

std::string stateLine() {
    const DataProfile* p = DataProfile::Instance();
    // Side 0 picks the light list and 1 the dark one; any other side has no list, so saber stays
    // "-".
    const std::vector<DataProduct*>* list = p->side == 0   ? &p->lightProducts
                                            : p->side == 1 ? &p->darkProducts
                                                           : nullptr;
    std::string saber = "-";
    // The sign is tested first because a negative index would turn huge in the cast.
    if (list && p->indexSword >= 0 && std::size_t(p->indexSword) < list->size())
        saber = (*list)[std::size_t(p->indexSword)]->name;
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // Built from std::to_string and literals only: integers never take a locale's separators.
    return "side=" + std::to_string(p->side) + " indexSword=" + std::to_string(p->indexSword) +
           " soundOn=" + b(p->soundOn) + " vibrationOn=" + b(p->vibrationOn) + " lightOn=" + b(p->lightOn) +
           " swordOpened=" + b(p->swordOpened) + " inTransition=" + b(p->inTransition) +
           " duelOn=" + b(p->duelOn) + " saber=" + saber;
}
