# Sourced by the guest scripts: where the emulated system is cached. The folder
# is named after a hash of everything that goes into the disk image, so a change
# to the recipe builds a new guest and an unchanged recipe reuses the old one.
GUEST_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
GUEST_CACHE_ROOT=${SFX_GUEST_CACHE:-/var/cache/sfx-guest}
GUEST_RECIPE=$(cd "$GUEST_SCRIPTS" && cat recipe.sh build-guest.sh packages.txt init.sh \
    prepare-prefix.sh wine-env.sh | sha256sum | cut -c1-16)
GUEST_DIR=$GUEST_CACHE_ROOT/$GUEST_RECIPE
