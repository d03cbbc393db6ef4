#pragma once

#include <cstdint>
#include <string>

/// One saber of the catalogue. Records are made only by CreateProduct and live, owned by the
/// profile's lists, until the process ends.
class DataProduct {
public:
    /// A new record with the three texts copied in order and the colour index; the caller owns it.
    static DataProduct* CreateProduct(const std::string& name, const std::string& reserved,
                                      const std::string& imageKey, int32_t colorIndex);

    /// Lower case with spaces; compared literally elsewhere ("kylo ren", "darth vader", ...).
    std::string name;
    /// Always empty; nothing reads it.
    std::string reserved;
    /// The hilt image is "sabers/" + imageKey + ".png".
    std::string imageKey;
    /// Index into the profile's colors and colorNames, 0 to 4.
    int32_t colorIndex = 0;
};
