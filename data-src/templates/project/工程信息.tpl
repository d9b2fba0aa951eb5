# 工程信息: 招标方填写的项目 FlagLock 1 (招标可以输入, 投标不能输入), 投标方填写的项目 FlagLock 2.
# 必填项: 该方生成文件前必须填写.
@grid TreeList_ProjectInfo
@file 取费模板/工程信息.QF
@columns 名称|内容|变量|必填项|FlagLock
0|工程名称||Prj_ProjectName|招标|1
0|招标编号||Prj_TendereeNo|招标|1
0|建设单位||Prj_BuildCompany|招标|1
0|招标控制价(元)||Prj_Qdbj||1
0|其中:暂列金额(元)||Prj_Zlj||1
0|其中:专业工程暂估价(元)||Prj_Zdxmj||1
0|安全文明施工费控制价(元)||Prj_Aqwm_Kzj||1
0|整体措施项目费(元)||Prj_Measuer||1
0|投标浮动率上限(%)||Prj_BidderFloatUp|招标|1
0|投标浮动率下限(%)||Prj_BidderFloatDown|招标|1
0|材料价格上浮率(%)||Prj_CLFloatUP||1
0|材料价格下浮率(%)||Prj_CLFloatDown||1
0|投标单位||Prj_BidderCompany|投标|2
0|法定代表人或委托代理人||Prj_BidderPerson|投标|2
0|投标总价(元)||Prj_BidderPrice|投标|2
0|投标工期(日历天)||Prj_BidderTerm|投标|2
0|质量目标||Prj_QualityAim|投标|2
0|投标保证金(元)||Prj_TBBZJ||2
0|项目负责人||Prj_Manager|投标|2
0|编制人(造价工程师)||Prj_Budgeteer||2
0|投标人经营编码||Prj_BidderJYBM||2
0|投标文件正副本编号||Prj_BidderZFBH||2
0|投标日期||Prj_BidderDate||2
