#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace mumblo {

// The states of one edited value, for undo and redo. Each edit stores the whole new state, so an
// undo is exact whatever the edit was; memory stays within `budgetBytes` by forgetting the oldest
// states first (the current one is always kept, even alone beyond the budget).
template <class T>
class History {
public:
    // `sizeOf` tells the bytes one state holds.
    History(T start, std::size_t budgetBytes, std::function<std::size_t(const T&)> sizeOf)
        : budget_(budgetBytes), sizeOf_(std::move(sizeOf)) {
        push(std::move(start));
    }

    const T& current() const { return states_[current_]; }

    // `edited` becomes the current state; what could be redone is forgotten.
    void apply(T edited) {
        while (states_.size() > current_ + 1) {
            bytes_ -= sizeOf_(states_.back());
            states_.pop_back();
        }
        push(std::move(edited));
        current_ = states_.size() - 1;
        while (bytes_ > budget_ && current_ > 0) {
            bytes_ -= sizeOf_(states_.front());
            states_.pop_front();
            --current_;
        }
    }

    bool canUndo() const { return current_ > 0; }
    bool canRedo() const { return current_ + 1 < states_.size(); }
    // Back to the state before the last edit; false (nothing changes) when there is none.
    bool undo() {
        if (!canUndo()) {
            return false;
        }
        --current_;
        return true;
    }
    // Forward to the state an undo left; false when there is none.
    bool redo() {
        if (!canRedo()) {
            return false;
        }
        ++current_;
        return true;
    }

    // The bytes the kept states hold, by `sizeOf`.
    std::size_t bytes() const { return bytes_; }

private:
    void push(T state) {
        bytes_ += sizeOf_(state);
        states_.push_back(std::move(state));
    }

    std::size_t budget_;
    std::function<std::size_t(const T&)> sizeOf_;
    std::deque<T> states_;
    std::size_t current_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace mumblo
