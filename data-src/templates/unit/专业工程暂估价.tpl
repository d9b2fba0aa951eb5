@grid TreeList_MUnitLimited
@file 单位暂列费用/暂列专业.ZLZY
@file 专业暂列费用/专业工程暂估{T}.ZLZY
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 序号|名称|工作内容|变量|备注
0|1|||UnitLimited_1|
0||合计||UnitLimited_Total|
