/*
 * Copies its arguments into a new record unchecked, so keeping the colour index within the
 * profile's colour lists is the caller's duty.
 */
#include "data/DataProduct.h"

DataProduct* DataProduct::CreateProduct(const std::string& name, const std::string& reserved,
                                        const std::string& imageKey, int32_t colorIndex) {
    auto* product = new DataProduct();
    product->name = name;
    product->reserved = reserved;
    product->imageKey = imageKey;
    product->colorIndex = colorIndex;
    return product;
}
