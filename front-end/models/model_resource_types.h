#pragma once
// The pool types of the model resources. The scorers always build these objects themselves and
// hand them to the pool; construction from a name alone, the pool's generic path, is refused with
// a NON-FATAL error (the inventory type makes an empty inventory instead).

#include "front-end/models/distribution_resource.h"
#include "front-end/models/gaussian_quantization.h"
#include "front-end/models/mixture_resource.h"
#include "front-end/models/package_inventory.h"
#include "front-end/models/shortlist_resource.h"
#include "utilities/resource_pool.h"

// Reports "You don't want to call this function!\n" (followed by `tail`) under the function.
void report_generic_resource_creation(const char *function, const char *tail);

template <class T>
class ModelResourceType : public ResourceType<T> {
 public:
  ModelResourceType(T **variable, const char *function, const char *tail)
      : ResourceType<T>(variable), function_(function), tail_(tail) {}
  int Create(const char *) override {
    report_generic_resource_creation(function_, tail_);
    return 0;
  }
  ResourceHolder<typename ResourceType<T>::Kind> *Clone() const override {
    return new ModelResourceType(*this);
  }

 private:
  const char *function_;
  const char *tail_;
};

class PackageInventoryResType : public ResourceType<PackageInventoryRes> {
 public:
  using ResourceType<PackageInventoryRes>::ResourceType;
  // An empty inventory, after the message.
  int Create(const char *argument) override;
  ResourceHolder<SharedResource> *Clone() const override { return new PackageInventoryResType(*this); }
};

class MixtResType : public ModelResourceType<MixtRes> {
 public:
  explicit MixtResType(MixtRes **variable) : ModelResourceType(variable, "MixtRes :: MixtRes", "") {}
};

class DistResType : public ModelResourceType<DistRes> {
 public:
  explicit DistResType(DistRes **variable) : ModelResourceType(variable, "DistRes :: DistRes", "") {}
};

class ShortlistResType : public ModelResourceType<ShortlistRes> {
 public:
  explicit ShortlistResType(ShortlistRes **variable)
      : ModelResourceType(variable, "ShortlistRes ::  ShortlistRes", " ") {}
};

class GaussianBinsResType : public ModelResourceType<GaussianBinsRes> {
 public:
  explicit GaussianBinsResType(GaussianBinsRes **variable)
      : ModelResourceType(variable, "GaussianBinsRes :: GaussianBinsRes", " ") {}
};
