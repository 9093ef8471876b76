// An intrusive doubly linked list of buffer contexts with a sentinel head: queuing,
// completing and retrieving a buffer move it between lists without allocating.
#pragma once

struct GvspListLink {
    GvspListLink* next = nullptr;
    GvspListLink* previous = nullptr;
};

template <typename Element>
class GvspContextList {
public:
    GvspContextList() { sentinel_.next = sentinel_.previous = &sentinel_; }
    GvspContextList(const GvspContextList&) = delete;
    GvspContextList& operator=(const GvspContextList&) = delete;

    bool Empty() const { return sentinel_.next == &sentinel_; }
    Element* Front() { return Empty() ? nullptr : static_cast<Element*>(sentinel_.next); }
    // The element after `element`, or null at the end.
    Element* After(Element* element) {
        return element->next == &sentinel_ ? nullptr : static_cast<Element*>(element->next);
    }

    void PushBack(Element* element) {
        GvspListLink* link = element;
        link->previous = sentinel_.previous;
        link->next = &sentinel_;
        sentinel_.previous->next = link;
        sentinel_.previous = link;
    }

    static void Remove(Element* element) {
        GvspListLink* link = element;
        link->previous->next = link->next;
        link->next->previous = link->previous;
        link->next = link->previous = nullptr;
    }

    void RemoveAll() {
        while (Element* front = Front())
            Remove(front);
    }

private:
    GvspListLink sentinel_;
};
