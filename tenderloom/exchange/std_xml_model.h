#pragma once
// The object model of the standard-interface XML file: a whole tender project with its unit
// projects and their specialty projects, each with fee tables, bill items, measure items, other
// items and labour/material/machinery lists. The file is exactly this tree as TXMLSerializer
// writes it (root element DianZiPingBiaoProject).
//
// Containers are collections of one item class; they publish nothing of their own, so their
// element carries only "Class" and one "Item" per item. Every object owns the objects in its
// class-typed properties (assigning one frees the object held before) and a collection owns its
// items.
//
// Numbers of items made in memory start at 0 and texts empty. On writing, -1 in an Integer or
// Double property and an empty text write no attribute (0 is written as "0"); on reading, every
// absent attribute gives -1 or empty text.
//
// Reading makes the two top objects without their containers (a container stays nil until its
// element has been read); containers and items come from their create functions, so unit and
// specialty projects and bill items always have their own containers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/Adapter/collection.h"
#include "tenderloom/Serializer/serializer.h"
#include "tenderloom/Serializer/xml_serializer.h"

namespace tl {

// Selects the constructor that leaves the class-typed properties nil (how a read makes the top
// objects).
struct BareTag {};

// Fee or project-information row.
class FeiYong : public TCollectionItem {
  TL_DECLARE_CLASS(FeiYong)
 public:
  using TCollectionItem::TCollectionItem;
  double AnQuanWenMingShiGongFei = 0, AnZhuangRenGongFei = 0, CaiLiaoFei = 0, DanDongBaoJia = 0,
         FeiLv = 0, GuiFei = 0, HeJia = 0, JiXieFei = 0, RenGongFei = 0, ZanGuJia = 0;
  int32_t DongShu = 0;
  std::string BeiZhu, BianHao, GUID, JiSuanBiaoDaShi, MarkCode, MingCheng, UID;
};

// Resource of one bill item.
class ZiMu : public TCollectionItem {
  TL_DECLARE_CLASS(ZiMu)
 public:
  using TCollectionItem::TCollectionItem;
  double DanJia = 0, HeJia = 0, ShuLiang = 0;
  int32_t LeiXing = 0, XuHao = 0;
  std::string BianMa, DanWei, GuiGeXingHao, MingCheng, UID;
};

template <class T>
class TypedCollection : public TCollection {
 public:
  TypedCollection() : TCollection(&T::StaticClassInfo()) {}
  // Appends a new item (numbers 0, texts empty, owned containers made) and returns it.
  T* Add() { return static_cast<T*>(Append(std::make_unique<T>(this))); }
  T* At(size_t i) const { return static_cast<T*>(TCollection::Item(i)); }
};

class ZiMuBiao : public TypedCollection<ZiMu> {
  TL_DECLARE_CLASS(ZiMuBiao)
};
class FeiYongBiao : public TypedCollection<FeiYong> {
  TL_DECLARE_CLASS(FeiYongBiao)
};

// Bill item or technical measure.
class FenBu : public TCollectionItem {
  TL_DECLARE_CLASS(FenBu)
 public:
  explicit FenBu(TCollection* collection = nullptr);
  double AnZhuangFei = 0, AnZhuangFeiHeJia = 0, CaiLiaoFei = 0, CaiLiaoFeiHeJia = 0,
         CaiLiaoXianJia = 0, DanJia = 0, FengXianFei = 0, FengXianFeiHeJia = 0, GongChengLiang = 0,
         GuanLiFei = 0, GuanLiFeiHeJia = 0, HeJia = 0, HeJiaXianJia = 0, JiXieFei = 0,
         JiXieFeiHeJia = 0, KongZhiDanJia = 0, KongZhiHeJia = 0, LiRun = 0, LiRunHeJia = 0,
         RenGongFei = 0, RenGongFeiHeJia = 0, XianJia = 0;
  int32_t FeiGuoBiaoBianMa = 0, Id = 0, LeiXing = 0;
  std::string BeiZhu, BianMa, DanWei, GuiGeXingHao, MingCheng, UID, XiangMuTeZheng;
  std::unique_ptr<ZiMuBiao> ZiMu;
  // Not published: never written or read. The standard-XML importer keeps a value of its own
  // here.
  int32_t LockFlag = -1;
};

// Measure item.
class CuoShi : public TCollectionItem {
  TL_DECLARE_CLASS(CuoShi)
 public:
  using TCollectionItem::TCollectionItem;
  double CaiLiaoFei = 0, DanJia = 0, FeiLv = 0, FengXianFei = 0, GongChengLiang = 0, GuanLiFei = 0,
         HeJia = 0, JiXieFei = 0, KongZhiJia = 0, LiRun = 0, RenGongFei = 0;
  int32_t Id = 0;
  std::string BeiZhu, BianMa, DanWei, MarkCode, MingCheng, UID;
};

// Other, provisional or service item.
class QiTa : public TCollectionItem {
  TL_DECLARE_CLASS(QiTa)
 public:
  using TCollectionItem::TCollectionItem;
  double DanJia = 0, GongChengLiang = 0, HeJia = 0;
  int32_t Id = 0;
  std::string BeiZhu, BianMa, DanWei, GongZuoNeiRong, MarkCode, MingCheng, UID;
};

// Labour, material, machinery or processing row.
class RenCaiJi : public TCollectionItem {
  TL_DECLARE_CLASS(RenCaiJi)
 public:
  using TCollectionItem::TCollectionItem;
  double DanJia = 0, HeJia = 0, ShuLiang = 0, ZanGuJia = 0;
  int32_t Id = 0, LeiXing = 0;
  std::string BeiXuanGuiGeXingHao, BeiZhu, BianMa, DaCai, DanWei, GuiGeXingHao, MingCheng, UID;
};

class FenBuBiao : public TypedCollection<FenBu> {
  TL_DECLARE_CLASS(FenBuBiao)
};
class CuoShiBiao : public TypedCollection<CuoShi> {
  TL_DECLARE_CLASS(CuoShiBiao)
};
class QiTaBiao : public TypedCollection<QiTa> {
  TL_DECLARE_CLASS(QiTaBiao)
};
class RenCaiJiBiao : public TypedCollection<RenCaiJi> {
  TL_DECLARE_CLASS(RenCaiJiBiao)
};

// Specialty project.
class ZhuanYeGongCheng : public TCollectionItem {
  TL_DECLARE_CLASS(ZhuanYeGongCheng)
 public:
  explicit ZhuanYeGongCheng(TCollection* collection = nullptr);
  std::string GongChengMingCheng, GUID;
  std::unique_ptr<RenCaiJiBiao> CaiLiao, GongRi, JiaGong, JiXie;
  std::unique_ptr<FenBuBiao> FenBuFenXiang, JiShuCuoShi;
  std::unique_ptr<QiTaBiao> LingXingXiangMu, QiTaXiangMu, ZanGuCaiLiao, ZanGuJinE, ZanGuRG,
      ZhuanYeZanGu, ZongCBFuWuFei;
  std::unique_ptr<FeiYongBiao> QuFei, Tax;
  std::unique_ptr<CuoShiBiao> ZuZhiCuoShi;
};

class ZhuanYeGongChengBiao : public TypedCollection<ZhuanYeGongCheng> {
  TL_DECLARE_CLASS(ZhuanYeGongChengBiao)
};

// Unit project.
class DanWeiGongCheng : public TCollectionItem {
  TL_DECLARE_CLASS(DanWeiGongCheng)
 public:
  explicit DanWeiGongCheng(TCollection* collection = nullptr);
  std::string GongChengMingCheng, GUID;
  std::unique_ptr<QiTaBiao> CaiLiaoZanGu, JiRiGong, QiTaXiangMu, ZanLieJinE,
      ZhuanYeGongChengZanGuJia, ZongChengBaoFuWuFei;
  std::unique_ptr<FeiYongBiao> QuFei;
  std::unique_ptr<ZhuanYeGongChengBiao> ZhuanYeGongChengs;
};

class DanWeiGongChengBiao : public TypedCollection<DanWeiGongCheng> {
  TL_DECLARE_CLASS(DanWeiGongChengBiao)
};

// Whole project.
class ZhengTiGongCheng : public TObject {
  TL_DECLARE_CLASS(ZhengTiGongCheng)
 public:
  ZhengTiGongCheng();  // makes all eleven containers
  explicit ZhengTiGongCheng(BareTag) {}
  std::string GUID;
  std::unique_ptr<CuoShiBiao> AnQuanShiGong, HuanJingBaoHu, LinShiCuoShi, WenMingHuanJing;
  std::unique_ptr<RenCaiJiBiao> CaiLiao, GongRi, JiaGong, JiXie;
  std::unique_ptr<DanWeiGongChengBiao> DanWeiGongChengs;
  std::unique_ptr<FeiYongBiao> GongChengXinXi, QuFei;
};

// Root of the file.
class DianZiPingBiaoProject : public TObject {
  TL_DECLARE_CLASS(DianZiPingBiaoProject)
 public:
  DianZiPingBiaoProject();  // makes the whole project with its containers
  explicit DianZiPingBiaoProject(BareTag) {}
  std::string BanBenHao, GongChengMingCheng, YingJianXinXi;
  std::unique_ptr<ZhengTiGongCheng> GongCheng;
};

// The format version written into every file.
inline constexpr const char* kStdXmlVersion = "3.1.0.90";

// Registers the adapters (TCGSNullAdapter for the two top classes and the eight item classes,
// TCollectionAdapter for the eight containers) and the create functions of the sixteen
// container and item classes.
void RegisterStdXmlClasses(SerializerRegistry& registry);

// The further classes a standard-interface file may name, in the order they are searched.
std::vector<const ClassInfo*> StdXmlKnownClasses();

// A serializer set up for the standard-interface file (root class DianZiPingBiaoProject, the
// known classes above) with the given name table (may be empty).
std::unique_ptr<TXMLSerializer> MakeStdXmlSerializer(const SerializerRegistry& registry,
                                                     IPtr<IShiftCode> shiftCode);

}  // namespace tl
