/*
 * Publishes every property of the standard-interface model classes to the reflection layer, gives
 * the containers and items their owned containers when they are built, and registers the classes
 * with a serializer. Each class body hands a builder `b` one Float, Integer, String or Object
 * entry per published member. The two top classes build their ClassInfo by hand so that its create
 * function uses the BareTag constructor. RegisterStdXmlClasses fills a registry with adapters and
 * create functions. MakeStdXmlSerializer builds a serializer over a registry, with
 * DianZiPingBiaoProject as its root and the StdXmlKnownClasses list.
 */
#include "tenderloom/exchange/std_xml_model.h"

#include "tenderloom/Adapter/adapter.h"

namespace tl {

// The published name is the member's own spelling (#N), so renaming a member also renames its XML
// attribute or element. TL_O also passes the ClassInfo of the property's declared class T.
#define TL_F(C, N) b.Float(#N, &C::N)
#define TL_I(C, N) b.Integer(#N, &C::N)
#define TL_S(C, N) b.String(#N, &C::N)
#define TL_O(C, N, T) b.Object(#N, &C::N, T::StaticClassInfo())

// A member left out of a class body is not published. Adding a member to the header alone
// therefore never puts it in the file.
TL_DEFINE_CLASS(FeiYong, TCollectionItem) {
  TL_F(FeiYong, AnQuanWenMingShiGongFei);
  TL_F(FeiYong, AnZhuangRenGongFei);
  TL_S(FeiYong, BeiZhu);
  TL_S(FeiYong, BianHao);
  TL_F(FeiYong, CaiLiaoFei);
  TL_F(FeiYong, DanDongBaoJia);
  // DongShu is the only Integer among FeiYong's properties, so -1 here, unlike 0, writes no
  // attribute.
  TL_I(FeiYong, DongShu);
  TL_F(FeiYong, FeiLv);
  TL_S(FeiYong, GUID);
  TL_F(FeiYong, GuiFei);
  TL_F(FeiYong, HeJia);
  TL_S(FeiYong, JiSuanBiaoDaShi);
  TL_F(FeiYong, JiXieFei);
  TL_S(FeiYong, MarkCode);
  TL_S(FeiYong, MingCheng);
  TL_F(FeiYong, RenGongFei);
  TL_S(FeiYong, UID);
  TL_F(FeiYong, ZanGuJia);
}

// ZiMu rows are the resource lines nested under a bill item through FenBu's ZiMu property. LeiXing
// and XuHao are integers and the rest are numbers or text.
TL_DEFINE_CLASS(ZiMu, TCollectionItem) {
  TL_S(ZiMu, BianMa);
  TL_F(ZiMu, DanJia);
  TL_S(ZiMu, DanWei);
  TL_S(ZiMu, GuiGeXingHao);
  TL_F(ZiMu, HeJia);
  TL_I(ZiMu, LeiXing);
  TL_S(ZiMu, MingCheng);
  TL_F(ZiMu, ShuLiang);
  TL_S(ZiMu, UID);
  TL_I(ZiMu, XuHao);
}

TL_DEFINE_CLASS(FenBu, TCollectionItem) {
  TL_F(FenBu, AnZhuangFei);
  TL_F(FenBu, AnZhuangFeiHeJia);
  TL_S(FenBu, BeiZhu);
  TL_S(FenBu, BianMa);
  TL_F(FenBu, CaiLiaoFei);
  TL_F(FenBu, CaiLiaoFeiHeJia);
  TL_F(FenBu, CaiLiaoXianJia);
  TL_F(FenBu, DanJia);
  TL_S(FenBu, DanWei);
  TL_I(FenBu, FeiGuoBiaoBianMa);
  TL_F(FenBu, FengXianFei);
  TL_F(FenBu, FengXianFeiHeJia);
  TL_F(FenBu, GongChengLiang);
  TL_F(FenBu, GuanLiFei);
  TL_F(FenBu, GuanLiFeiHeJia);
  TL_S(FenBu, GuiGeXingHao);
  TL_F(FenBu, HeJia);
  TL_F(FenBu, HeJiaXianJia);
  TL_I(FenBu, Id);
  TL_F(FenBu, JiXieFei);
  TL_F(FenBu, JiXieFeiHeJia);
  TL_F(FenBu, KongZhiDanJia);
  TL_F(FenBu, KongZhiHeJia);
  TL_I(FenBu, LeiXing);
  TL_F(FenBu, LiRun);
  TL_F(FenBu, LiRunHeJia);
  TL_S(FenBu, MingCheng);
  TL_F(FenBu, RenGongFei);
  TL_F(FenBu, RenGongFeiHeJia);
  TL_S(FenBu, UID);
  TL_S(FenBu, XiangMuTeZheng);
  TL_F(FenBu, XianJia);
  // Of FeiYong, ZiMu, FenBu, CuoShi, QiTa and RenCaiJi, only FenBu publishes an Object property,
  // so only bill items nest a table inside their element. LockFlag is absent from this list.
  TL_O(FenBu, ZiMu, ZiMuBiao);
}

TL_DEFINE_CLASS(CuoShi, TCollectionItem) {
  TL_S(CuoShi, BeiZhu);
  TL_S(CuoShi, BianMa);
  TL_F(CuoShi, CaiLiaoFei);
  TL_F(CuoShi, DanJia);
  TL_S(CuoShi, DanWei);
  TL_F(CuoShi, FeiLv);
  TL_F(CuoShi, FengXianFei);
  TL_F(CuoShi, GongChengLiang);
  TL_F(CuoShi, GuanLiFei);
  TL_F(CuoShi, HeJia);
  TL_I(CuoShi, Id);
  TL_F(CuoShi, JiXieFei);
  TL_F(CuoShi, KongZhiJia);
  TL_F(CuoShi, LiRun);
  TL_S(CuoShi, MarkCode);
  TL_S(CuoShi, MingCheng);
  TL_F(CuoShi, RenGongFei);
  TL_S(CuoShi, UID);
}

TL_DEFINE_CLASS(QiTa, TCollectionItem) {
  TL_S(QiTa, BeiZhu);
  TL_S(QiTa, BianMa);
  TL_F(QiTa, DanJia);
  TL_S(QiTa, DanWei);
  TL_F(QiTa, GongChengLiang);
  TL_S(QiTa, GongZuoNeiRong);
  TL_F(QiTa, HeJia);
  TL_I(QiTa, Id);
  TL_S(QiTa, MarkCode);
  TL_S(QiTa, MingCheng);
  TL_S(QiTa, UID);
}

TL_DEFINE_CLASS(RenCaiJi, TCollectionItem) {
  TL_S(RenCaiJi, BeiXuanGuiGeXingHao);
  TL_S(RenCaiJi, BeiZhu);
  TL_S(RenCaiJi, BianMa);
  TL_S(RenCaiJi, DaCai);
  TL_F(RenCaiJi, DanJia);
  TL_S(RenCaiJi, DanWei);
  TL_S(RenCaiJi, GuiGeXingHao);
  TL_F(RenCaiJi, HeJia);
  TL_I(RenCaiJi, Id);
  TL_I(RenCaiJi, LeiXing);
  TL_S(RenCaiJi, MingCheng);
  TL_F(RenCaiJi, ShuLiang);
  TL_S(RenCaiJi, UID);
  TL_F(RenCaiJi, ZanGuJia);
}

// Several properties share one container class: four RenCaiJiBiao, two FenBuBiao, seven QiTaBiao,
// two FeiYongBiao and one CuoShiBiao. Only the property name tells these tables apart in the file.
TL_DEFINE_CLASS(ZhuanYeGongCheng, TCollectionItem) {
  TL_S(ZhuanYeGongCheng, GongChengMingCheng);
  TL_S(ZhuanYeGongCheng, GUID);
  TL_O(ZhuanYeGongCheng, CaiLiao, RenCaiJiBiao);
  TL_O(ZhuanYeGongCheng, FenBuFenXiang, FenBuBiao);
  TL_O(ZhuanYeGongCheng, GongRi, RenCaiJiBiao);
  TL_O(ZhuanYeGongCheng, JiaGong, RenCaiJiBiao);
  TL_O(ZhuanYeGongCheng, JiShuCuoShi, FenBuBiao);
  TL_O(ZhuanYeGongCheng, JiXie, RenCaiJiBiao);
  TL_O(ZhuanYeGongCheng, LingXingXiangMu, QiTaBiao);
  TL_O(ZhuanYeGongCheng, QiTaXiangMu, QiTaBiao);
  TL_O(ZhuanYeGongCheng, QuFei, FeiYongBiao);
  TL_O(ZhuanYeGongCheng, Tax, FeiYongBiao);
  TL_O(ZhuanYeGongCheng, ZanGuCaiLiao, QiTaBiao);
  TL_O(ZhuanYeGongCheng, ZanGuJinE, QiTaBiao);
  TL_O(ZhuanYeGongCheng, ZanGuRG, QiTaBiao);
  TL_O(ZhuanYeGongCheng, ZhuanYeZanGu, QiTaBiao);
  TL_O(ZhuanYeGongCheng, ZongCBFuWuFei, QiTaBiao);
  TL_O(ZhuanYeGongCheng, ZuZhiCuoShi, CuoShiBiao);
}

TL_DEFINE_CLASS(DanWeiGongCheng, TCollectionItem) {
  TL_S(DanWeiGongCheng, GongChengMingCheng);
  TL_S(DanWeiGongCheng, GUID);
  TL_O(DanWeiGongCheng, CaiLiaoZanGu, QiTaBiao);
  TL_O(DanWeiGongCheng, JiRiGong, QiTaBiao);
  TL_O(DanWeiGongCheng, QiTaXiangMu, QiTaBiao);
  TL_O(DanWeiGongCheng, QuFei, FeiYongBiao);
  TL_O(DanWeiGongCheng, ZanLieJinE, QiTaBiao);
  // This is the only property linking a unit project to its specialty projects. It gives the tree
  // its third level below ZhengTiGongCheng's DanWeiGongChengs.
  TL_O(DanWeiGongCheng, ZhuanYeGongChengs, ZhuanYeGongChengBiao);
  TL_O(DanWeiGongCheng, ZhuanYeGongChengZanGuJia, QiTaBiao);
  TL_O(DanWeiGongCheng, ZongChengBaoFuWuFei, QiTaBiao);
}

// Containers register with empty bodies under TCollection. Their item class comes from
// TypedCollection, which passes T's ClassInfo to TCollection, not from here.
TL_DEFINE_CLASS(ZiMuBiao, TCollection) {}
TL_DEFINE_CLASS(FeiYongBiao, TCollection) {}
TL_DEFINE_CLASS(FenBuBiao, TCollection) {}
TL_DEFINE_CLASS(CuoShiBiao, TCollection) {}
TL_DEFINE_CLASS(QiTaBiao, TCollection) {}
TL_DEFINE_CLASS(RenCaiJiBiao, TCollection) {}
TL_DEFINE_CLASS(ZhuanYeGongChengBiao, TCollection) {}
TL_DEFINE_CLASS(DanWeiGongChengBiao, TCollection) {}

// The two top classes: their plain instance (what a read makes) has no containers.
static void DeclareZhengTi(ClassBuilder<ZhengTiGongCheng>& b) {
  TL_S(ZhengTiGongCheng, GUID);
  TL_O(ZhengTiGongCheng, AnQuanShiGong, CuoShiBiao);
  TL_O(ZhengTiGongCheng, CaiLiao, RenCaiJiBiao);
  // DanWeiGongChengs is the whole project's only link to the unit projects. The other ten Object
  // properties hold tables of rows.
  TL_O(ZhengTiGongCheng, DanWeiGongChengs, DanWeiGongChengBiao);
  TL_O(ZhengTiGongCheng, GongChengXinXi, FeiYongBiao);
  TL_O(ZhengTiGongCheng, GongRi, RenCaiJiBiao);
  TL_O(ZhengTiGongCheng, HuanJingBaoHu, CuoShiBiao);
  TL_O(ZhengTiGongCheng, JiaGong, RenCaiJiBiao);
  TL_O(ZhengTiGongCheng, JiXie, RenCaiJiBiao);
  TL_O(ZhengTiGongCheng, LinShiCuoShi, CuoShiBiao);
  TL_O(ZhengTiGongCheng, QuFei, FeiYongBiao);
  TL_O(ZhengTiGongCheng, WenMingHuanJing, CuoShiBiao);
}

// The function-local static builds the ClassInfo once, on first call, and C++ makes that
// initialization thread-safe. The parent is TObject rather than TCollectionItem because the whole
// project is never an item of a collection.
const ClassInfo& ZhengTiGongCheng::StaticClassInfo() {
  static const ClassInfo info = [] {
    ClassInfo ci = MakeClassInfo<ZhengTiGongCheng>("ZhengTiGongCheng", &TObject::StaticClassInfo(),
                                                   DeclareZhengTi);
    // ci.create is set after MakeClassInfo returns, so objects made through this ClassInfo start
    // with all eleven containers nil. No container may be dereferenced until its element has been
    // read.
    ci.create = [] { return std::unique_ptr<TObject>(new ZhengTiGongCheng(BareTag{})); };
    return ci;
  }();
  return info;
}

static void DeclareRoot(ClassBuilder<DianZiPingBiaoProject>& b) {
  TL_S(DianZiPingBiaoProject, BanBenHao);
  TL_S(DianZiPingBiaoProject, GongChengMingCheng);
  TL_S(DianZiPingBiaoProject, YingJianXinXi);
  // GongCheng's class info is the hand-built one above, so a read creates the whole project bare
  // as well.
  TL_O(DianZiPingBiaoProject, GongCheng, ZhengTiGongCheng);
}

const ClassInfo& DianZiPingBiaoProject::StaticClassInfo() {
  static const ClassInfo info = [] {
    ClassInfo ci = MakeClassInfo<DianZiPingBiaoProject>("DianZiPingBiaoProject",
                                                        &TObject::StaticClassInfo(), DeclareRoot);
    // Same pattern as ZhengTiGongCheng: a bare root has GongCheng nil until its element is read.
    ci.create = [] { return std::unique_ptr<TObject>(new DianZiPingBiaoProject(BareTag{})); };
    return ci;
  }();
  return info;
}

#undef TL_F
#undef TL_I
#undef TL_S
#undef TL_O

// Every bill item owns a ZiMuBiao from construction, with `collection` defaulting to nullptr.
// FenBuBiao::Add can therefore hand back a row whose ZiMu accepts Add at once, as
// TXMlExporter::FillZiMu needs.
FenBu::FenBu(TCollection* collection)
    : TCollectionItem(collection), ZiMu(std::make_unique<ZiMuBiao>()) {}

// Makes all sixteen published containers. The exporter's FillSpecialty fills every one of them
// without null checks, and ReleaseSpecialty later clears their items but keeps the containers.
ZhuanYeGongCheng::ZhuanYeGongCheng(TCollection* collection)
    : TCollectionItem(collection),
      CaiLiao(std::make_unique<RenCaiJiBiao>()),
      GongRi(std::make_unique<RenCaiJiBiao>()),
      JiaGong(std::make_unique<RenCaiJiBiao>()),
      JiXie(std::make_unique<RenCaiJiBiao>()),
      FenBuFenXiang(std::make_unique<FenBuBiao>()),
      JiShuCuoShi(std::make_unique<FenBuBiao>()),
      LingXingXiangMu(std::make_unique<QiTaBiao>()),
      QiTaXiangMu(std::make_unique<QiTaBiao>()),
      ZanGuCaiLiao(std::make_unique<QiTaBiao>()),
      ZanGuJinE(std::make_unique<QiTaBiao>()),
      ZanGuRG(std::make_unique<QiTaBiao>()),
      ZhuanYeZanGu(std::make_unique<QiTaBiao>()),
      ZongCBFuWuFei(std::make_unique<QiTaBiao>()),
      QuFei(std::make_unique<FeiYongBiao>()),
      Tax(std::make_unique<FeiYongBiao>()),
      ZuZhiCuoShi(std::make_unique<CuoShiBiao>()) {}

// Makes the eight containers that FillUnit and the pipeline fill. ZhuanYeGongChengs must exist
// before a specialty is added under the unit.
DanWeiGongCheng::DanWeiGongCheng(TCollection* collection)
    : TCollectionItem(collection),
      CaiLiaoZanGu(std::make_unique<QiTaBiao>()),
      JiRiGong(std::make_unique<QiTaBiao>()),
      QiTaXiangMu(std::make_unique<QiTaBiao>()),
      ZanLieJinE(std::make_unique<QiTaBiao>()),
      ZhuanYeGongChengZanGuJia(std::make_unique<QiTaBiao>()),
      ZongChengBaoFuWuFei(std::make_unique<QiTaBiao>()),
      QuFei(std::make_unique<FeiYongBiao>()),
      ZhuanYeGongChengs(std::make_unique<ZhuanYeGongChengBiao>()) {}

ZhengTiGongCheng::ZhengTiGongCheng()
    : AnQuanShiGong(std::make_unique<CuoShiBiao>()),
      HuanJingBaoHu(std::make_unique<CuoShiBiao>()),
      LinShiCuoShi(std::make_unique<CuoShiBiao>()),
      WenMingHuanJing(std::make_unique<CuoShiBiao>()),
      CaiLiao(std::make_unique<RenCaiJiBiao>()),
      GongRi(std::make_unique<RenCaiJiBiao>()),
      JiaGong(std::make_unique<RenCaiJiBiao>()),
      JiXie(std::make_unique<RenCaiJiBiao>()),
      DanWeiGongChengs(std::make_unique<DanWeiGongChengBiao>()),
      GongChengXinXi(std::make_unique<FeiYongBiao>()),
      QuFei(std::make_unique<FeiYongBiao>()) {}

// Execute and BuildProject set GongCheng->GUID and add units straight after construction, relying
// on this constructor having made GongCheng with its containers.
DianZiPingBiaoProject::DianZiPingBiaoProject() : GongCheng(std::make_unique<ZhengTiGongCheng>()) {}

namespace {
// The create function uses T's default constructor, so an item made this way belongs to no
// collection but already owns its containers. For example, FenBu gets its ZiMuBiao.
template <class T>
void Creator(SerializerRegistry& r) {
  r.RegisterCreateFunction(T::StaticClassInfo(), [] { return std::make_unique<T>(); });
}
}  // namespace

// The ten object classes get TCGSNullAdapter and the eight containers get TCollectionAdapter. A
// class added to the model needs an adapter line here.
void RegisterStdXmlClasses(SerializerRegistry& registry) {
  auto& a = registry.Adapters;
  a.RegisterAdapter<TCGSNullAdapter>(DianZiPingBiaoProject::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(ZhengTiGongCheng::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(DanWeiGongCheng::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(ZhuanYeGongCheng::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(FeiYong::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(FenBu::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(CuoShi::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(QiTa::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(RenCaiJi::StaticClassInfo());
  a.RegisterAdapter<TCGSNullAdapter>(ZiMu::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(DanWeiGongChengBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(ZhuanYeGongChengBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(FeiYongBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(FenBuBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(CuoShiBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(QiTaBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(RenCaiJiBiao::StaticClassInfo());
  a.RegisterAdapter<TCollectionAdapter>(ZiMuBiao::StaticClassInfo());

  // Create functions are registered in container-then-item pairs for all sixteen container and
  // item classes. The two top classes get none here.
  Creator<DanWeiGongChengBiao>(registry);
  Creator<DanWeiGongCheng>(registry);
  Creator<ZhuanYeGongChengBiao>(registry);
  Creator<ZhuanYeGongCheng>(registry);
  Creator<FeiYongBiao>(registry);
  Creator<FeiYong>(registry);
  Creator<CuoShiBiao>(registry);
  Creator<CuoShi>(registry);
  Creator<QiTaBiao>(registry);
  Creator<QiTa>(registry);
  Creator<RenCaiJiBiao>(registry);
  Creator<RenCaiJi>(registry);
  Creator<FenBuBiao>(registry);
  Creator<FenBu>(registry);
  Creator<ZiMuBiao>(registry);
  Creator<ZiMu>(registry);
}

// Seventeen entries: ZhengTiGongCheng followed by the sixteen container and item classes.
// DianZiPingBiaoProject is absent because MakeStdXmlSerializer passes it separately as the root
// class.
std::vector<const ClassInfo*> StdXmlKnownClasses() {
  return {&ZhengTiGongCheng::StaticClassInfo(),
          &DanWeiGongChengBiao::StaticClassInfo(),
          &DanWeiGongCheng::StaticClassInfo(),
          &ZhuanYeGongChengBiao::StaticClassInfo(),
          &ZhuanYeGongCheng::StaticClassInfo(),
          &FeiYongBiao::StaticClassInfo(),
          &FeiYong::StaticClassInfo(),
          &CuoShiBiao::StaticClassInfo(),
          &CuoShi::StaticClassInfo(),
          &QiTaBiao::StaticClassInfo(),
          &QiTa::StaticClassInfo(),
          &RenCaiJiBiao::StaticClassInfo(),
          &RenCaiJi::StaticClassInfo(),
          &FenBuBiao::StaticClassInfo(),
          &FenBu::StaticClassInfo(),
          &ZiMuBiao::StaticClassInfo(),
          &ZiMu::StaticClassInfo()};
}

// Each call builds a new known-class list and moves `shiftCode` into the serializer, so the
// caller's handle no longer holds the name table.
std::unique_ptr<TXMLSerializer> MakeStdXmlSerializer(const SerializerRegistry& registry,
                                                     IPtr<IShiftCode> shiftCode) {
  return std::make_unique<TXMLSerializer>(registry, DianZiPingBiaoProject::StaticClassInfo(),
                                          StdXmlKnownClasses(), std::move(shiftCode));
}

}  // namespace tl
