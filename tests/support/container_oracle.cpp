/*
 * Gives a fixture's expected frames, comparing a cut file's decode with its uncut twin's by MD5 to
 * find the damaged pictures.
 */
#include "tests/support/container_oracle.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace testing_support {

const OracleFrames& FixtureOracle(const fixtures::ContainerSpec& spec)
{
    const bool cut = std::count(spec.traits.begin(), spec.traits.end(), fixtures::Trait::CutOff) > 0;
    if (!cut) return Oracle(fixtures::ContainerFile(spec));
    // Keyed by name alone, so cut specs need distinct names; map nodes stay put, keeping returned
    // references valid.
    static std::map<std::string, OracleFrames> made;
    const auto found = made.find(spec.name);
    if (found != made.end()) return found->second;
    OracleFrames shown = Oracle(fixtures::ContainerFile(spec));
    std::set<Md5> whole;
    for (const OracleFrame& f : Oracle(fixtures::UncutFile(spec)).frames) whole.insert(f.md5);
    // With whole A, B, C, a decode A, X, C keeps X as a gap.
    for (OracleFrame& f : shown.frames) f.none = !whole.count(f.md5);
    while (!shown.frames.empty() && shown.frames.back().none) shown.frames.pop_back();
    return made[spec.name] = std::move(shown);
}

}  // namespace testing_support
