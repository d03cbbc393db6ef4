#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

/// Intrusive reference count. An object starts with one reference owned by its creator; factories
/// hand it to the autorelease pool so that it dies at the end of the frame unless someone retains it.
///
///     auto* n = Node::create();   // count 1, owned by the pool
///     parent->addChild(n);        // count 2; the pool's drain drops it to 1
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    /// Drops one reference and deletes the object when none is left.
    void release();
    /// Hands one reference to the current autorelease pool, released at its next drain.
    Ref* autorelease();
    unsigned getReferenceCount() const { return refs_; }

protected:
    Ref() = default;

private:
    unsigned refs_ = 1;
};

/// The pool drained once per frame, after drawing.
class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object);
    /// Releases every object added so far; objects added while draining wait for the next drain.
    void drain();
    std::size_t size() const { return objects_.size(); }
    bool contains(const Ref* object) const;

private:
    std::vector<Ref*> objects_;
};

/// Hands a new object's first reference to the pool and returns it with its own type.
template <class T> T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

/// Ends a two-phase factory: an object whose set-up failed is deleted and null returned; otherwise
/// it goes to the pool.
///
///     auto* item = new MenuItemSprite();
///     return autoreleasedOrDeleted(item, item->initWithNormalSprite(normal, nullptr, nullptr, cb));
template <class T> T* autoreleasedOrDeleted(T* object, bool ready) {
    if (!ready) {
        delete object;
        return nullptr;
    }
    return autoreleased(object);
}

/// A retaining pointer for owners that keep a Ref-counted object alive.
template <class T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr() { if (p_) p_->release(); }
    RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const T* o) const { return p_ == o; }

private:
    T* p_ = nullptr;
};

} // namespace engine
