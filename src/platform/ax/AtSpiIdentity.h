#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiRoles.h"

#include <QStringList>

#include <cstdint>

namespace sayloft::atspi {

// The AT-SPI interfaces an object offers, as bits.
enum Interface : std::uint32_t {
    IComponent = 1U << 0,
    IText = 1U << 1,
    IHypertext = 1U << 2,
    ITable = 1U << 3,
    IDocument = 1U << 4,
    IValue = 1U << 5,
    IApplication = 1U << 6,
};

std::uint32_t interfaceBits(const QStringList& names);

// What never changes about an object: its role and interfaces, and the names they map to.
struct Identity
{
    std::uint32_t role = 0;
    std::uint32_t interfaces = 0;
    AtSpiRoles::Mapping mapping;
    bool has(Interface i) const { return (interfaces & i) != 0; }
};

} // namespace sayloft::atspi
