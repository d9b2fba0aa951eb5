# 工程项目汇总: 新建单位工程时在表尾追加单位工程行 (GUID = 单位工程标识).
# 内部计算公式中的变量为各单位工程费用表的行变量, 汇总时按相同栋数累加.
@grid TreeList_WorkPrjInfo
@file 取费模板/工程项目汇总.QF
@set FlagLock=0
@columns 序号|内容|变量|内部计算公式|安装文明施工费|规费|备注|FlagLock
0|1|单位工程费用合计|Prj_Mon_Total|Single_Total|||各单位工程费用之和|
0|2|整体措施项目费|Prj_Other||||见整体措施项目|
0|3|其他费用|Prj_OtherFee||||见整体其他项目|
0|4|工程总价|Prj_Sum_Total|Single_Total|Single_FourFee|Single_RuleFee||2
