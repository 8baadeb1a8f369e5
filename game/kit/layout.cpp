#include "game/kit/layout.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace kit {

namespace {
std::string hex(uint32_t v)
{
    char b[12];
    std::snprintf(b, sizeof b, "$%06X", v & 0xFFFFFF);
    return b;
}
} // namespace

LayoutRecorder::LayoutRecorder(uint32_t entry) : pc_(entry & 0xFFFFFF), outer_(layout_recorder)
{
    layout_recorder = this;
    charge_detour = static_cast<uint8_t>(charge_detour | DETOUR_LAYOUT);
}

LayoutRecorder::~LayoutRecorder()
{
    layout_recorder = outer_;
    if (!outer_)
        charge_detour = static_cast<uint8_t>(charge_detour & ~DETOUR_LAYOUT);
}

void LayoutRecorder::fault(const std::string& what)
{
    if (errors_.size() < 32)
        errors_.push_back(what);
}

bool LayoutRecorder::reaches(uint32_t site, Flow form, uint32_t target)
{
    int32_t d = static_cast<int32_t>((target & 0xFFFFFF) - ((site + 2) & 0xFFFFFF));
    if (form == Flow::branch_s)
        return d != 0 && d >= -128 && d <= 127;
    if (form == Flow::branch_w)
        return d >= -32768 && d <= 32767;
    return true;
}

void LayoutRecorder::instruction(int length, Flow flow)
{
    if (pos_ != Pos::known) {
        if (pos_ != Pos::lost)
            fault("an instruction after the " + std::string(pos_ == Pos::after_branch ? "branch at " : "jump before ") +
                  hex(pos_ == Pos::after_branch ? branch_site_ : pc_) + " has no label");
        pos_ = Pos::lost;
        return;
    }
    if (length <= 0) {
        fault("an instruction at " + hex(pc_) + " has no length");
        pos_ = Pos::lost;
        return;
    }
    steps_.push_back({pc_, static_cast<uint8_t>(length), fell_});
    fell_ = flow == Flow::next;
    uint32_t site = pc_;
    pc_ = (pc_ + static_cast<uint32_t>(length)) & 0xFFFFFF;
    if (flow == Flow::branch_s || flow == Flow::branch_w) {
        pos_ = Pos::after_branch;
        branch_site_ = site;
        branch_form_ = flow;
    } else if (flow == Flow::jump) {
        pos_ = Pos::after_jump;
    }
}

void LayoutRecorder::label(uint32_t address)
{
    address &= 0xFFFFFF;
    fell_ = false;
    switch (pos_) {
    case Pos::known:
        if (pc_ != address)
            fault("label " + hex(address) + " reached at " + hex(pc_));
        break;
    case Pos::after_branch:
        if (!reaches(branch_site_, branch_form_, address))
            fault("the branch at " + hex(branch_site_) + " does not reach " + hex(address) +
                  (branch_form_ == Flow::branch_s ? " as .S" : " as .W"));
        break;
    case Pos::after_jump:
    case Pos::lost: break;
    }
    pc_ = address;
    pos_ = Pos::known;
}

void LayoutRecorder::call(uint32_t site, const CallForm& form, uint32_t target)
{
    site &= 0xFFFFFF;
    if (pos_ == Pos::known && pc_ != site)
        fault("the call at " + hex(site) + " placed at " + hex(pc_));
    if (!reaches(site, form.reach, target))
        fault("the BSR at " + hex(site) + " does not reach " + hex(target));
    if (form.absolute_short && ((static_cast<uint32_t>(static_cast<int16_t>(target & 0xFFFF)) ^ target) & 0xFFFFFF))
        fault("the JSR abs.W at " + hex(site) + " reaches " +
              hex(static_cast<uint32_t>(static_cast<int16_t>(target & 0xFFFF))) + ", not " + hex(target));
    steps_.push_back({site, form.length, fell_});
    fell_ = false;
    calls_.push_back({site, target & 0xFFFFFF, (site + form.length) & 0xFFFFFF});
    pc_ = target & 0xFFFFFF;
    pos_ = Pos::known;
}

void LayoutRecorder::returned(uint32_t address)
{
    fell_ = false;
    pc_ = address & 0xFFFFFF;
    pos_ = Pos::known;
}

void LayoutRecorder::tail(uint32_t target)
{
    label(target);
}

std::string LayoutRecorder::errors() const
{
    std::string out;
    for (const std::string& e : errors_)
        out += e + "\n";
    return out;
}

std::string LayoutRecorder::tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data) const
{
    std::set<std::pair<uint32_t, uint32_t>> spans;
    std::string out;
    bool ran_on = false;
    for (size_t i = 0; i < steps_.size(); ++i) {
        const LayoutStep& s = steps_[i];
        if (s.address >= from && s.address < to)
            spans.insert({s.address, s.address + s.length});
        else if (!ran_on && s.address == to && s.fell_in && i > 0 && steps_[i - 1].address >= from &&
                 steps_[i - 1].address < to) {
            out += "the routine runs on into " + hex(to) + ", the next routine's entry\n";
            ran_on = true;
        }
    }
    for (const auto& d : data)
        spans.insert(d);
    uint32_t at = from;
    for (const auto& [begin, end] : spans) {
        if (begin > at)
            out += "nothing ran at " + hex(at) + "-" + hex(begin - 1) + "\n";
        else if (begin < at)
            out += "the instruction at " + hex(begin) + " overlaps the one before it\n";
        at = std::max(at, end);
    }
    if (at != to)
        out += "the layout ends at " + hex(at) + ", not at " + hex(to) + "\n";
    return out;
}

std::string LayoutRecorder::fills(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data) const
{
    std::string out = tiles(from, to, std::move(data));
    if (std::any_of(steps_.begin(), steps_.end(), [to](const LayoutStep& s) { return s.address == to; }))
        out += "an instruction runs at " + hex(to) + ", the next routine's entry\n";
    return out;
}

std::vector<LayoutCall> LayoutRecorder::calls_from(uint32_t from, uint32_t to) const
{
    std::vector<LayoutCall> out;
    for (const LayoutCall& c : calls_)
        if (c.site >= from && c.site < to)
            out.push_back(c);
    return out;
}

} // namespace kit
