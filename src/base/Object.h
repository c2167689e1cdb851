#ifndef KORVAL_BASE_OBJECT_H
#define KORVAL_BASE_OBJECT_H

#include <cstdint>
#include <functional>

namespace base
{
    /**
     * Base of objects shared by several owners. The count lives in the
     * object and starts at 0: nobody owns a fresh object until the first
     * Pointer takes it. The release that brings the count to 0 destroys it.
     * One thread only: the count is a plain integer.
     */
    class Object
    {
    public:
        Object() = default;
        // A copy is a new object with owners of its own.
        Object(const Object&) noexcept {}
        Object& operator=(const Object&) noexcept { return *this; }
        virtual ~Object() = default;

        /** The single place where the last reference turns into a deletion. */
        virtual void destroy() { delete this; }

        void takeReference() noexcept { ++refCount; }

        /** Drops one reference; destroys the object when none is left. */
        int32_t dropReference()
        {
            int32_t count = --refCount;
            if (count == 0) {
                destroy();
            }
            return count;
        }

        int32_t getReferenceCount() const noexcept { return refCount; }

    private:
        int32_t refCount = 0;
    };

    /** Counted pointer to a T derived from Object; null means "none". */
    template <class T>
    class Pointer
    {
    public:
        Pointer() noexcept = default;
        Pointer(std::nullptr_t) noexcept {}
        Pointer(T* object) : ptr(object) { take(); }
        Pointer(const Pointer& other) : ptr(other.ptr) { take(); }
        Pointer(Pointer&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
        template <class U>
        Pointer(const Pointer<U>& other) : ptr(other.get()) { take(); }

        ~Pointer() { drop(); }

        Pointer& operator=(const Pointer& other) { return assign(other.ptr); }
        Pointer& operator=(T* object) { return assign(object); }
        Pointer& operator=(Pointer&& other)
        {
            if (this != &other) {
                T* old = ptr;
                ptr = other.ptr;
                other.ptr = nullptr;
                if (old != nullptr) {
                    old->dropReference();
                }
            }
            return *this;
        }

        T* get() const noexcept { return ptr; }
        T* operator->() const noexcept { return ptr; }
        T& operator*() const noexcept { return *ptr; }
        explicit operator bool() const noexcept { return ptr != nullptr; }

        /** Drops the reference held, if any, and becomes null. */
        void reset() { assign(nullptr); }

        friend bool operator==(const Pointer& a, const Pointer& b) noexcept { return a.ptr == b.ptr; }
        friend bool operator!=(const Pointer& a, const Pointer& b) noexcept { return a.ptr != b.ptr; }
        // Ordered by address, so counted edges can key ordered sets and maps.
        friend bool operator<(const Pointer& a, const Pointer& b) noexcept
        {
            return std::less<T*>()(a.ptr, b.ptr);
        }

    private:
        void take() noexcept
        {
            if (ptr != nullptr) {
                ptr->takeReference();
            }
        }
        void drop()
        {
            if (ptr != nullptr) {
                ptr->dropReference();
            }
        }
        // Takes the new reference before dropping the old one, so that
        // assigning a pointer to itself never destroys the object.
        Pointer& assign(T* object)
        {
            if (object != nullptr) {
                object->takeReference();
            }
            T* old = ptr;
            ptr = object;
            if (old != nullptr) {
                old->dropReference();
            }
            return *this;
        }

        T* ptr = nullptr;
    };
}

#endif
