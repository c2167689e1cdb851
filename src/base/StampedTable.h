#ifndef KORVAL_BASE_STAMPEDTABLE_H
#define KORVAL_BASE_STAMPEDTABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace base
{
    /**
     * Scratch entries indexed by a number of the model (a channel, a branch
     * group) that a per-state walk fills and forgets again. Emptying it
     * costs nothing, so a walk pays for the entries it touches, not for the
     * size of the table: every entry carries the round it was written in,
     * and one from an earlier round reads as a default T. When the round
     * counter wraps, every stamp is cleared once.
     */
    template <class T, class Stamp = uint32_t>
    class StampedTable
    {
    public:
        /** Room for entries 0 to n - 1, all empty; never shrinks. */
        void resize(size_t n)
        {
            if (n > slots.size()) {
                slots.resize(n);
            }
            clear();
        }

        size_t size() const noexcept { return slots.size(); }

        /** Every entry reads as a default T again. */
        void clear() noexcept
        {
            if (++round == 0) {
                // Stamps of the first rounds would come back to life.
                for (Slot& slot : slots) {
                    slot.stamp = 0;
                }
                round = 1;
            }
        }

        /** Entry k, k below size(): a default T when not written since clear(). */
        T& operator[](size_t k) noexcept
        {
            Slot& slot = slots[k];
            if (slot.stamp != round) {
                slot.stamp = round;
                slot.value = T();
            }
            return slot.value;
        }

        /** Entry k was written since clear(). */
        bool contains(size_t k) const noexcept { return slots[k].stamp == round; }

    private:
        struct Slot
        {
            Stamp stamp = 0;
            T value{};
        };

        std::vector<Slot> slots;
        /** Stamps of the current round; 0 is never one. */
        Stamp round = 1;
    };
}

#endif
