# 工程项目汇总: 新建单位工程时在表尾追加单位工程行 (GUID = 单位工程标识), 合计报价由各单位
# 工程费用表汇总. 内部计算公式中的变量为单位工程费用表的行变量, 按相同栋数累加.
# 工程总价行随工程信息中的投标总价, 投标方也可直接填写 (行标志 11); 它的安全文明施工费和
# 规费两列写有汇总变量, 汇总时替换为各单位工程之和.
@grid TreeList_WorkPrjInfo
@file 取费模板/工程项目汇总.QF
@set FlagLock=0
@columns 序号|内容|变量|内部计算公式|安装文明施工费|规费|备注|FlagLock
0|1|单位工程费用合计|Prj_Mon_Total|Single_Total|||各单位工程费用之和|0
0|2|整体措施项目费|Prj_Other||||见整体措施项目|11
0|3|其他费用|Prj_OtherFee||||见整体其他项目|11
0|4|工程总价|Prj_Sum_Total||Single_FourFee|Single_RuleFee||11
