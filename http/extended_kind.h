// One vocabulary of kinds built on another: the kinds of an enum of http/
// (HttpFailure, AuthorityFault) and the few that a user of it adds (the
// feed's failures, a template's faults), as one value.
#ifndef TRAWLFEED_HTTP_EXTENDED_KIND_H_
#define TRAWLFEED_HTTP_EXTENDED_KIND_H_

#include <optional>

namespace trawlfeed {

// Either one of the kinds of `Base` or one of the kinds of `Added`; made
// from either without a cast, and compared with either.
template <typename Base, typename Added>
class ExtendedKind {
 public:
  constexpr ExtendedKind(Base kind) : base_(kind) {}
  constexpr ExtendedKind(Added kind) : added_(kind) {}

  // The kind of `Base`; nothing for an added one.
  constexpr std::optional<Base> base() const { return base_; }
  // The added kind; nothing for one of `Base`.
  constexpr std::optional<Added> added() const { return added_; }

  friend bool operator==(const ExtendedKind&, const ExtendedKind&) = default;

 private:
  std::optional<Base> base_;
  std::optional<Added> added_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_EXTENDED_KIND_H_
